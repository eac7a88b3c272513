/*
 * Counts a merge's live documents from metadata records alone.
 */
#include "fendra/src/indexer/segment_merge.hpp"

namespace fendra::indexer {

std::uint64_t merge_surviving_docs(const std::vector<SegmentEntry>& entries) {
    std::uint64_t total = 0;
    for (const SegmentEntry& entry : entries) {
        const segment::SegmentMeta& meta = entry.meta();
        // With max_doc 10, 3 deletes add 7, while 12 deletes add nothing.
        if (meta.num_deleted_docs() < meta.max_doc()) total += meta.max_doc() - meta.num_deleted_docs();
    }
    return total;
}

}  // namespace fendra::indexer
