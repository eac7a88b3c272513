#pragma once
// SegmentManager: the index writer's own list of its segments while it is open: the committed ones (what meta.json
// named at the last commit) and the uncommitted ones (finished since, by a worker or by a merge of uncommitted
// segments). A segment id is in at most one of the two. Only meta.json decides what searchers see, so an
// uncommitted segment becomes searchable only when a commit moves it into the committed register and rewrites
// meta.json.
//
// One reader-writer lock guards both registers; every operation takes it for its own duration only. All
// operations but remove_all_segments and start_merge run on the segment updater's thread.
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/indexer/segment_register.hpp"

namespace fendra::indexer {

enum class RegisterKind { Uncommitted, Committed };

class SegmentManager {
public:
    // The metas become committed entries, each with a copy of the cursor and no alive set.
    SegmentManager(const std::vector<segment::SegmentMeta>& metas, const DeleteCursor& cursor);

    void add_segment(SegmentEntry entry);
    // Every given entry becomes committed; everything else is forgotten.
    void commit(std::vector<SegmentEntry> entries);
    // Copies: the uncommitted entries, then the committed ones.
    [[nodiscard]] std::vector<SegmentEntry> segment_entries() const;
    void remove_all_segments();
    // Copies of the entries of the ids, in the order of the ids, when they are all in one register.
    [[nodiscard]] FendraResult<std::vector<SegmentEntry>> start_merge(const std::vector<segment::SegmentId>& ids) const;
    // Replaces the merged inputs by the merged entry (none: the inputs held no live document) in the register that
    // holds all of them.
    [[nodiscard]] FendraResult<RegisterKind> end_merge(const std::vector<segment::SegmentId>& ids,
                                                       std::optional<SegmentEntry> merged);
    // Drops the committed segments without a live document, then lists the metas of the committed ones.
    [[nodiscard]] std::vector<segment::SegmentMeta> committed_segment_metas();
    // The metas not being merged, committed first, read under one lock so the two lists agree.
    [[nodiscard]] std::pair<std::vector<segment::SegmentMeta>, std::vector<segment::SegmentMeta>>
    get_mergeable_segments(const std::vector<segment::SegmentId>& in_merge_ids) const;

private:
    // Uncommitted wins when the ids are in both (an empty list counts as uncommitted).
    [[nodiscard]] std::optional<RegisterKind> status(const std::vector<segment::SegmentId>& ids) const;

    mutable std::shared_mutex m_lock;
    SegmentRegister m_uncommitted;
    SegmentRegister m_committed;
};

}  // namespace fendra::indexer
