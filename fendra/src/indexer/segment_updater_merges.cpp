// The merging half of the segment updater: which segments to merge (the merge policy, among the segments no live
// merge operation names), starting a merge on a merge thread, and swapping its result in on the updater thread.
//
// A merge that fails, at any step, leaves its inputs exactly where they were: the merged segment is registered only
// by the end-of-merge task, after it has been written completely, and the files of a half-written one belong to no
// living segment, so the next garbage collection deletes them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra/src/indexer/apply_deletes.hpp"
#include "fendra/src/indexer/merger/index_merger.hpp"
#include "fendra/src/indexer/segment_merge.hpp"
#include "fendra/src/indexer/segment_serializer.hpp"
#include "fendra/src/indexer/segment_updater.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::indexer {
namespace {

constexpr const char* kTarget = "fendra::indexer::segment_updater";

// The index as the merge driver reaches it.
class UpdaterMergeIndex {
public:
    using Segment = fendra::Segment;
    using IndexMerger = indexer::IndexMerger;
    using SegmentSerializer = indexer::SegmentSerializer;

    explicit UpdaterMergeIndex(const Index& index) : m_index(index) {}

    segment::SegmentMetaInventory& inventory() { return m_index.inventory(); }
    const Schema& schema() const { return m_index.schema(); }
    const IndexSettings& settings() const { return m_index.settings(); }
    Segment segment(const segment::SegmentMeta& meta) const { return m_index.segment(meta); }
    FendraResult<void> advance_deletes(const Segment& segment, SegmentEntry& entry, std::uint64_t target_opstamp) {
        return indexer::advance_deletes(segment, entry, target_opstamp);
    }
    std::vector<Segment> collect_merge_segments(const std::vector<SegmentEntry>& entries) const {
        std::vector<Segment> segments;
        segments.reserve(entries.size());
        for (const SegmentEntry& entry : entries) segments.push_back(m_index.segment(entry.meta()));
        return segments;
    }
    FendraResult<IndexMerger> open_index_merger(const Schema& schema, const IndexSettings& settings,
                                                std::vector<Segment> segments) {
        return IndexMerger::open(schema, settings, std::move(segments));
    }
    FendraResult<SegmentSerializer> open_segment_serializer(const Segment& segment, SerializerMode mode) {
        return SegmentSerializer::for_segment(segment, mode);
    }

private:
    const Index& m_index;
};
static_assert(MergeIndex<UpdaterMergeIndex>);

// "[Seg(1b2c3d4e), Seg(...)]"
std::string segment_ids_debug(const std::vector<segment::SegmentId>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + ids[i].debug();
    return out + "]";
}

}  // namespace

MergeOperation SegmentUpdater::make_merge_operation(const std::vector<segment::SegmentId>& segment_ids) const {
    return merge_operations().create(load_meta()->opstamp, segment_ids);
}

void SegmentUpdater::consider_merge_options() const {
    std::vector<segment::SegmentId> in_merge;
    for (const segment::SegmentId& id : merge_operations().segments_in_merge()) in_merge.push_back(id);
    auto [committed, uncommitted] = segment_manager().get_mergeable_segments(in_merge);
    const std::shared_ptr<MergePolicy> policy = get_merge_policy();
    // Taken even when nothing merges: the stamper's sequence then does not depend on the policy's answer.
    const std::uint64_t uncommitted_target = stamper().stamp();
    std::vector<MergeOperation> operations;
    for (const MergeCandidate& candidate : policy->compute_merge_candidates(uncommitted)) {
        operations.push_back(merge_operations().create(uncommitted_target, candidate.segment_ids));
    }
    const std::uint64_t committed_target = load_meta()->opstamp;
    for (const MergeCandidate& candidate : policy->compute_merge_candidates(committed)) {
        operations.push_back(merge_operations().create(committed_target, candidate.segment_ids));
    }
    // Committed and uncommitted segments are never merged together; a merge that cannot start is only logged.
    for (MergeOperation& operation : operations) (void)start_merge(std::move(operation));
}

FutureResult<std::optional<segment::SegmentMeta>> SegmentUpdater::start_merge(MergeOperation operation) const {
    using Result = FutureResult<std::optional<segment::SegmentMeta>>;
    if (operation.segment_ids().empty()) {
        std::fputs("Segment_ids cannot be empty.\n", stderr);
        std::abort();
    }
    auto entries = segment_manager().start_merge(operation.segment_ids());
    if (!entries) {
        log::emit(log::Level::Warn, kTarget, [&] {
            return "Starting the merge failed for the following reason. This is not fatal. " + entries.error().display();
        });
        return Result::ready(std::unexpected(std::move(entries).error()));
    }
    log::emit(log::Level::Info, kTarget, [&] { return "Starting merge  - " + segment_ids_debug(operation.segment_ids()); });
    auto [future, promise] = Result::pending("Merge operation failed.");
    auto shared_promise = std::make_shared<ResultPromise<std::optional<segment::SegmentMeta>>>(std::move(promise));
    (void)merge_thread_pool().submit([self = *this, entries = std::move(*entries), operation = std::move(operation),
                                      shared_promise]() mutable {
        UpdaterMergeIndex index(self.index());
        const std::vector<segment::SegmentId> ids = operation.segment_ids();
        auto merged = segment_updater_run_merge(index, std::move(entries), operation.target_opstamp());
        if (!merged) {
            log::emit(log::Level::Warn, kTarget, [&] {
                return "Merge of " + segment_ids_debug(ids) + " was cancelled: " + merged.error().debug();
            });
            shared_promise->set(std::unexpected(std::move(merged).error()));
            return;
        }
        shared_promise->set(self.end_merge(std::move(operation), std::move(*merged)));
    });
    return std::move(future);
}

FendraResult<std::optional<segment::SegmentMeta>> SegmentUpdater::end_merge(MergeOperation operation,
                                                                             std::optional<SegmentEntry> entry) const {
    std::optional<segment::SegmentMeta> answer;
    if (entry) answer = entry->meta();
    auto task = [self = *this, operation = std::make_shared<std::optional<MergeOperation>>(std::move(operation)),
                 entry = std::make_shared<std::optional<SegmentEntry>>(std::move(entry))]() -> FendraResult<void> {
        const std::vector<segment::SegmentId> ids = (*operation)->segment_ids();
        log::emit(log::Level::Info, kTarget, [&] {
            return "End merge " + (*entry ? "Some(" + (*entry)->meta().inner().debug() + ")" : std::string("None"));
        });
        std::shared_ptr<const IndexMeta> previous = self.load_meta();
        if (*entry) {
            const DeleteOperation* pending = (*entry)->delete_cursor().get();
            if (pending != nullptr && pending->opstamp < previous->opstamp) {
                const Segment segment = self.index().segment((*entry)->meta());
                if (auto advanced = advance_deletes(segment, **entry, previous->opstamp); !advanced) {
                    log::emit(log::Level::Error, kTarget, [&] {
                        return "Merge of " + segment_ids_debug(ids) +
                               " was cancelled (advancing deletes failed): " + advanced.error().debug();
                    });
                    return std::unexpected(std::move(advanced).error());
                }
            }
        }
        const RegisterKind kind = TRY(self.segment_manager().end_merge(ids, std::move(*entry)));
        entry->reset();
        if (kind == RegisterKind::Committed) TRY(self.save_metas(previous->opstamp, previous->payload));
        operation->reset();  // the inputs are out of every register: nothing is in merge any more
        self.consider_merge_options();
        previous.reset();  // the inputs' metas must be gone for their files to go
        (void)self.garbage_collect_files();
        return {};
    };
    TRY(schedule_task<void>(std::move(task)).wait());
    return answer;
}

FendraResult<void> SegmentUpdater::wait_merging_threads() const {
    for (;;) {
        merge_operations().wait_until_empty();
        // Tasks still queued on the updater thread (an end of merge considers merges again) may start more.
        TRY(schedule_task<void>([]() -> FendraResult<void> { return {}; }).wait());
        if (merge_operations().list().empty()) return {};
    }
}

}  // namespace fendra::indexer
