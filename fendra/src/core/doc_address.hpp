#pragma once
// DocAddress: a document of one searcher (its segment's ordinal and the doc id inside it), or of one merge (the
// input's ordinal and its old doc id).
#include <cstdint>
#include <string>

namespace fendra {

struct DocAddress {
    std::uint32_t segment_ord = 0;
    std::uint32_t doc_id = 0;

    // "DocAddress { segment_ord: 3, doc_id: 17 }"
    [[nodiscard]] std::string debug() const {
        return "DocAddress { segment_ord: " + std::to_string(segment_ord) + ", doc_id: " + std::to_string(doc_id) +
               " }";
    }
    friend bool operator==(const DocAddress&, const DocAddress&) = default;
    friend auto operator<=>(const DocAddress&, const DocAddress&) = default;
};

}  // namespace fendra
