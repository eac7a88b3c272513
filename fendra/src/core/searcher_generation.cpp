/*
 * Keeps a mutex-guarded list of weak references to generations, pruned of expired ones on both
 * tracking and listing, so being tracked never keeps a generation alive.
 */
#include "fendra/src/core/searcher_generation.hpp"

#include <algorithm>

namespace fendra {

std::shared_ptr<const SearcherGeneration> SearcherGenerationInventory::track(SearcherGeneration generation) {
    auto item = std::make_shared<const SearcherGeneration>(std::move(generation));
    const std::lock_guard guard(m_lock);
    std::erase_if(m_items, [](const auto& weak) { return weak.expired(); });
    m_items.push_back(item);
    return item;
}

std::vector<std::shared_ptr<const SearcherGeneration>> SearcherGenerationInventory::list() const {
    const std::lock_guard guard(m_lock);
    std::vector<std::shared_ptr<const SearcherGeneration>> out;
    std::erase_if(m_items, [](const auto& weak) { return weak.expired(); });
    // The last handle can be dropped without m_lock, even after the pruning above, so each lock()
    // result is still tested.
    for (const auto& weak : m_items)
        if (auto item = weak.lock()) out.push_back(std::move(item));
    return out;
}

}  // namespace fendra
