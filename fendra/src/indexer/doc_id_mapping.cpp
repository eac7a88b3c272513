/*
 * Builds both directions of a document renumbering from the new-to-old list. For {2, 0, 5} the
 * inverse gets six entries, {1, 0, 0, 0, 0, 2}; the zeros at 1, 3 and 4 are only fillers.
 */
#include "fendra/src/indexer/doc_id_mapping.hpp"

#include <algorithm>

namespace fendra::indexer {

DocIdMapping doc_id_mapping_from_new_to_old(std::vector<std::uint32_t> new_to_old) {
    DocIdMapping mapping;
    if (!new_to_old.empty()) {
        const std::uint32_t max_old = *std::max_element(new_to_old.begin(), new_to_old.end());
        mapping.m_old_to_new.assign(static_cast<std::size_t>(max_old) + 1, 0);
        for (std::size_t new_id = 0; new_id < new_to_old.size(); ++new_id) {
            mapping.m_old_to_new[new_to_old[new_id]] = static_cast<std::uint32_t>(new_id);
        }
    }
    // Moved last, because the loop above still reads the list.
    mapping.m_new_to_old = std::move(new_to_old);
    return mapping;
}

}  // namespace fendra::indexer
