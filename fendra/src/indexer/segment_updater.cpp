/*
 * Puts segment additions and commits on a one-thread pool, so these tasks run one after another
 * and never interleave. A commit applies pending deletes to copies of the entries, installs the
 * copies in the segment manager, writes the metadata file, then publishes the same metadata in
 * memory for load_meta. Merges have a pool of their own. The state sits in one Inner, where the
 * active metadata and the merge policy each have a separate lock and the killed flag is atomic.
 */
#include "fendra/src/indexer/segment_updater.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "fendra-common/src/try.hpp"
#include "fendra/src/index/index_meta_file.hpp"
#include "fendra/src/indexer/apply_deletes.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::indexer {
namespace {
constexpr const char* kUpdaterTarget = "fendra::indexer::segment_updater";
}  // namespace

struct SegmentUpdater::Inner {
    Inner(Index idx, Stamper st, const std::vector<segment::SegmentMeta>& metas, const DeleteCursor& cursor)
        : index(std::move(idx)), stamper(std::move(st)), segment_manager(metas, cursor) {}

    Index index;
    // Both pools and active_index_meta stay null until create fills them in: making them can fail,
    // and create can return that error where a constructor could not.
    std::unique_ptr<ThreadPool> pool;
    std::unique_ptr<ThreadPool> merge_thread_pool;
    Stamper stamper;
    mutable std::shared_mutex meta_lock;
    std::shared_ptr<const IndexMeta> active_index_meta;
    SegmentManager segment_manager;
    std::atomic<bool> killed{false};
    mutable std::shared_mutex merge_policy_lock;
    std::shared_ptr<MergePolicy> merge_policy = std::make_shared<LogMergePolicy>();
    MergeOperationInventory merge_operations;
};

FendraResult<SegmentUpdater> SegmentUpdater::create(Index index, Stamper stamper, const DeleteCursor& cursor) {
    // Must be read before the next statement moves the index into Inner; from then on the index is
    // reached through inner->index.
    const std::vector<segment::SegmentMeta> metas = TRY(index.searchable_segment_metas());
    auto inner = std::make_shared<Inner>(std::move(index), std::move(stamper), metas, cursor);
    inner->pool = TRY(ThreadPool::create(1, "segment_updater", false, "Failed to spawn segment updater thread"));
    inner->merge_thread_pool =
        TRY(ThreadPool::create(kNumMergeThreads, "merge_thread_", true, "Failed to spawn segment merging thread"));
    inner->active_index_meta = std::make_shared<const IndexMeta>(TRY(inner->index.load_metas()));
    return SegmentUpdater(std::move(inner));
}

bool SegmentUpdater::submit(std::function<void()> job) const { return m_inner->pool->submit(std::move(job)); }
bool SegmentUpdater::killed() const { return m_inner->killed.load(); }

FutureResult<void> SegmentUpdater::schedule_add_segment(SegmentEntry entry) const {
    // The closure carries its own copy of the updater because it runs later on the pool thread. It
    // is mutable so that the entry can be moved out of it.
    return schedule_task<void>([self = *this, entry = std::move(entry)]() mutable -> FendraResult<void> {
        self.m_inner->segment_manager.add_segment(std::move(entry));
        self.consider_merge_options();
        return {};
    });
}

FutureResult<std::uint64_t> SegmentUpdater::schedule_commit(std::uint64_t opstamp,
                                                            std::optional<std::string> payload) const {
    return schedule_task<std::uint64_t>([self = *this, opstamp, payload]() -> FendraResult<std::uint64_t> {
        // A failure here returns before the registers or the metadata file have been touched, so
        // the previous commit stays in force.
        std::vector<SegmentEntry> entries = TRY(self.purge_deletes(opstamp));
        self.m_inner->segment_manager.commit(std::move(entries));
        // Comes after the manager's commit because it lists the committed register, and before
        // garbage collection so that files are judged against the new metadata.
        TRY(self.save_metas(opstamp, payload));
        (void)self.garbage_collect_files();
        self.consider_merge_options();
        return opstamp;
    });
}

void SegmentUpdater::remove_all_segments() const { m_inner->segment_manager.remove_all_segments(); }

std::shared_ptr<const IndexMeta> SegmentUpdater::load_meta() const {
    // The lock covers just the copy of the pointer. The caller then holds an immutable snapshot
    // that a later store_meta replaces but does not alter.
    std::shared_lock lock(m_inner->meta_lock);
    return m_inner->active_index_meta;
}

void SegmentUpdater::store_meta(IndexMeta meta) const {
    // Built before the lock is taken, so readers do not wait for the allocation.
    auto shared = std::make_shared<const IndexMeta>(std::move(meta));
    std::unique_lock lock(m_inner->meta_lock);
    m_inner->active_index_meta = std::move(shared);
}

FendraResult<void> SegmentUpdater::save_metas(std::uint64_t opstamp, std::optional<std::string> payload) const {
    // After kill this reports success while leaving both the metadata file and the in-memory
    // metadata as they were.
    if (killed()) return {};
    std::vector<segment::SegmentMeta> metas = m_inner->segment_manager.committed_segment_metas();
    // Largest segments first: max_doc values 10, 500, 40 are written as 500, 40, 10. Equal sizes
    // keep the order the register gave them.
    std::stable_sort(metas.begin(), metas.end(),
                     [](const segment::SegmentMeta& a, const segment::SegmentMeta& b) { return a.max_doc() > b.max_doc(); });
    const Index& index = m_inner->index;
    IndexMeta meta{index.settings(), std::move(metas), index.schema(), opstamp, std::move(payload)};
    // save_metas syncs the folder before it replaces meta.json: the component files were synced when they were
    // terminated, and the sync makes their names durable, so the new meta.json never names a file a crash could
    // lose.
    TRY(fendra::save_metas(meta, index.directory()));
    // Reached once the file has been written, so load_meta does not show a commit whose write
    // failed.
    store_meta(std::move(meta));
    return {};
}

FendraResult<std::vector<SegmentEntry>> SegmentUpdater::purge_deletes(std::uint64_t target_opstamp) const {
    // These are copies, so the records and cursors that advance_deletes updates reach the manager
    // when schedule_commit hands the entries back to it.
    std::vector<SegmentEntry> entries = m_inner->segment_manager.segment_entries();
    for (SegmentEntry& entry : entries) {
        const Segment segment = m_inner->index.segment(entry.meta());
        TRY(advance_deletes(segment, entry, target_opstamp));
    }
    return entries;
}

FendraResult<directory::GcOutcome> SegmentUpdater::garbage_collect_files() const {
    log::emit(log::Level::Info, kUpdaterTarget, [] { return std::string("Running garbage collection"); });
    segment::SegmentMetaInventory& inventory = m_inner->index.inventory();
    // The living files are passed as a callback rather than a ready list, which leaves
    // garbage_collect to choose the moment they are computed.
    return m_inner->index.directory().garbage_collect([&] { return segment::living_files(inventory); });
}

void SegmentUpdater::kill() const { m_inner->killed.store(true); }
bool SegmentUpdater::is_alive() const { return !killed(); }

void SegmentUpdater::shutdown() const {
    // The merge pool stops first, while the updater thread can still take jobs, because the end of
    // a merge is handled on that thread.
    m_inner->merge_thread_pool->shutdown();
    m_inner->pool->shutdown();
}

const Index& SegmentUpdater::index() const { return m_inner->index; }
const Stamper& SegmentUpdater::stamper() const { return m_inner->stamper; }
SegmentManager& SegmentUpdater::segment_manager() const { return m_inner->segment_manager; }
ThreadPool& SegmentUpdater::merge_thread_pool() const { return *m_inner->merge_thread_pool; }
MergeOperationInventory& SegmentUpdater::merge_operations() const { return m_inner->merge_operations; }

std::shared_ptr<MergePolicy> SegmentUpdater::get_merge_policy() const {
    std::shared_lock lock(m_inner->merge_policy_lock);
    // Returning a shared pointer keeps a policy alive for a caller still using it after
    // set_merge_policy has installed another.
    return m_inner->merge_policy;
}

void SegmentUpdater::set_merge_policy(std::shared_ptr<MergePolicy> policy) const {
    std::unique_lock lock(m_inner->merge_policy_lock);
    m_inner->merge_policy = std::move(policy);
}

}  // namespace fendra::indexer
