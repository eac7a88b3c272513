#pragma once
// DocAddress: where a hit lives in the searcher that found it: the segment's position in that searcher's list and
// the document's id inside the segment. Meaningless for another searcher.
#include <cstdint>
#include <string>

namespace fendra {

struct DocAddress {
    std::uint32_t segment_ord = 0;
    std::uint32_t doc_id = 0;
    friend constexpr auto operator<=>(const DocAddress&, const DocAddress&) = default;
};

// "DocAddress { segment_ord: 0, doc_id: 3 }".
[[nodiscard]] inline std::string doc_address_debug(const DocAddress& a) {
    return "DocAddress { segment_ord: " + std::to_string(a.segment_ord) + ", doc_id: " + std::to_string(a.doc_id) +
           " }";
}

}  // namespace fendra
