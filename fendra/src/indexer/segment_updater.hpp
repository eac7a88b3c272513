#pragma once
// SegmentUpdater: the one place where the index writer's set of segments changes and where meta.json is written.
// Every change runs as a task on its single thread "segment_updater", one at a time in the order scheduled: a
// worker's finished segment (add), a commit, the end of a merge. Merges themselves run on four threads of their own
// ("merge_thread_0" .. "merge_thread_3") so a long merge never holds up a commit.
//
// A commit task brings every segment's deletes up to the commit opstamp, makes every finished segment committed,
// publishes meta.json (after every file it names is durable), deletes the files no living segment needs and looks
// for merges. A failure before meta.json is written leaves the previous commit on disk and in `load_meta`.
//
// Copies of the handle share one state; tasks hold a copy while they wait or run. After `kill` (the writer is being
// dropped) every new task is refused with SystemError "Segment updater killed" and meta.json is never written again.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fendra/src/directory/managed_directory.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/index/index_meta.hpp"
#include "fendra/src/indexer/delete_queue.hpp"
#include "fendra/src/indexer/future_result.hpp"
#include "fendra/src/indexer/merge_operation.hpp"
#include "fendra/src/indexer/merge_policy.hpp"
#include "fendra/src/indexer/segment_entry.hpp"
#include "fendra/src/indexer/segment_manager.hpp"
#include "fendra/src/indexer/stamper.hpp"
#include "fendra/src/indexer/thread_pool.hpp"

namespace fendra::indexer {

inline constexpr std::size_t kNumMergeThreads = 4;
inline constexpr const char* kSegmentUpdaterKilled = "Segment updater killed";
inline constexpr const char* kSegmentUpdaterFutureFailed =
    "A segment_updater future did not succeed. This should never happen.";

class SegmentUpdater {
public:
    // The committed segments of meta.json become the manager's committed entries, each with a copy of `cursor`.
    [[nodiscard]] static FendraResult<SegmentUpdater> create(Index index, Stamper stamper, const DeleteCursor& cursor);

    // The entry becomes uncommitted; then merges are considered.
    [[nodiscard]] FutureResult<void> schedule_add_segment(SegmentEntry entry) const;
    // Gives the opstamp once meta.json holds the commit.
    [[nodiscard]] FutureResult<std::uint64_t> schedule_commit(std::uint64_t opstamp,
                                                              std::optional<std::string> payload) const;
    // Runs `task` on the updater thread; a killed updater refuses it.
    template <typename T>
    [[nodiscard]] FutureResult<T> schedule_task(std::function<FendraResult<T>()> task) const;

    // The writer's delete-all, on the caller's thread; meta.json changes only at the next commit.
    void remove_all_segments() const;

    [[nodiscard]] std::shared_ptr<const IndexMeta> load_meta() const;
    void store_meta(IndexMeta meta) const;
    // Writes meta.json for the committed segments (largest max_doc first) at `opstamp`; a killed updater writes
    // nothing and succeeds.
    [[nodiscard]] FendraResult<void> save_metas(std::uint64_t opstamp, std::optional<std::string> payload) const;
    // Every entry brought up to the deletes below and at `target_opstamp`; the registers are not changed.
    [[nodiscard]] FendraResult<std::vector<SegmentEntry>> purge_deletes(std::uint64_t target_opstamp) const;
    // Deletes the managed files of no living segment (every SegmentMeta alive anywhere in the process counts).
    [[nodiscard]] FendraResult<directory::GcOutcome> garbage_collect_files() const;
    // Asks the merge policy for merges among the segments not being merged and starts them
    // (segment_updater_merges.cpp).
    void consider_merge_options() const;
    // The policy consider_merge_options asks: a LogMergePolicy with its defaults until another is set.
    [[nodiscard]] std::shared_ptr<MergePolicy> get_merge_policy() const;
    void set_merge_policy(std::shared_ptr<MergePolicy> policy) const;
    // The live merge operations: a segment they name is in merge and is offered to no other.
    [[nodiscard]] MergeOperationInventory& merge_operations() const;
    // An explicit merge of the ids, deletes brought up to the last commit before merging.
    [[nodiscard]] MergeOperation make_merge_operation(const std::vector<segment::SegmentId>& segment_ids) const;
    // Queues the operation's merge on a merge thread: the merged meta (none when no document survived) or the
    // error. Inputs not all in one register give a ready error and are free again at once.
    [[nodiscard]] FutureResult<std::optional<segment::SegmentMeta>> start_merge(MergeOperation operation) const;
    // On the merge thread: swaps the merged entry in for its inputs on the updater thread and waits for it.
    [[nodiscard]] FendraResult<std::optional<segment::SegmentMeta>> end_merge(MergeOperation operation,
                                                                              std::optional<SegmentEntry> entry) const;
    // Blocks until no merge is running or queued, including those that finished merges start.
    [[nodiscard]] FendraResult<void> wait_merging_threads() const;

    void kill() const;
    [[nodiscard]] bool is_alive() const;
    // Runs what is queued on the updater and merge threads and joins them (the writer's drop, after kill).
    void shutdown() const;

    [[nodiscard]] const Index& index() const;
    [[nodiscard]] const Stamper& stamper() const;
    [[nodiscard]] SegmentManager& segment_manager() const;
    [[nodiscard]] ThreadPool& merge_thread_pool() const;

    struct Inner;

private:
    explicit SegmentUpdater(std::shared_ptr<Inner> inner) : m_inner(std::move(inner)) {}
    [[nodiscard]] bool submit(std::function<void()> job) const;
    [[nodiscard]] bool killed() const;

    std::shared_ptr<Inner> m_inner;
};

template <typename T>
FutureResult<T> SegmentUpdater::schedule_task(std::function<FendraResult<T>()> task) const {
    if (killed()) return FutureResult<T>::ready(std::unexpected(FendraError::system_error(kSegmentUpdaterKilled)));
    auto [future, promise] = FutureResult<T>::pending(kSegmentUpdaterFutureFailed);
    auto shared_promise = std::make_shared<ResultPromise<T>>(std::move(promise));
    // The job holds a handle, so the state lives until the task has run.
    (void)submit([self = *this, task = std::move(task), shared_promise]() mutable {
        shared_promise->set(task());
        (void)self;
    });
    return std::move(future);
}

}  // namespace fendra::indexer
