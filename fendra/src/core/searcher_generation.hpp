#pragma once
// SearcherGeneration: the exact set of segment states one searcher covers (segment id -> delete stamp) and its
// number from the reader's counter. The inventory keeps weak references to every generation some searcher still
// holds, so whoever warms or collects learns which generations are in use.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "fendra/src/segment/segment_id.hpp"

namespace fendra {

struct SearcherGeneration {
    std::map<segment::SegmentId, std::optional<std::uint64_t>> segments;
    std::uint64_t generation_id = 0;
};

class SearcherGenerationInventory {
public:
    // Registers the generation; it leaves the list when the last handle to it goes.
    [[nodiscard]] std::shared_ptr<const SearcherGeneration> track(SearcherGeneration generation);
    // The generations still held, in registration order.
    [[nodiscard]] std::vector<std::shared_ptr<const SearcherGeneration>> list() const;

private:
    mutable std::mutex m_lock;
    mutable std::vector<std::weak_ptr<const SearcherGeneration>> m_items;
};

}  // namespace fendra
