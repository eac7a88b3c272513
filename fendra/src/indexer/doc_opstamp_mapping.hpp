#pragma once
// Which documents of a segment a delete removes. While a new segment is finalised each document still knows the
// opstamp it was added with, and a delete removes only documents added before it: deleting a page's url and then
// adding the new page keeps the new page. Once a segment is registered its documents are all older than any delete
// still queued for it, so every match is removed.
#include <cstdint>
#include <span>

namespace fendra::indexer {

class DocToOpstampMapping {
public:
    // Every match is removed.
    [[nodiscard]] static DocToOpstampMapping none() noexcept { return DocToOpstampMapping({}, false); }
    // Document d was added with opstamps[d].
    [[nodiscard]] static DocToOpstampMapping with_map(std::span<const std::uint64_t> opstamps) noexcept {
        return DocToOpstampMapping(opstamps, true);
    }

    [[nodiscard]] bool is_deleted(std::uint32_t doc, std::uint64_t delete_opstamp) const noexcept {
        return !m_with_map || m_opstamps[doc] < delete_opstamp;
    }

private:
    DocToOpstampMapping(std::span<const std::uint64_t> opstamps, bool with_map)
        : m_opstamps(opstamps), m_with_map(with_map) {}
    std::span<const std::uint64_t> m_opstamps;
    bool m_with_map;
};

}  // namespace fendra::indexer
