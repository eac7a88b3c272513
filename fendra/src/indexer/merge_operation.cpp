/*
 * Tracks running merges through weak pointers to reference-counted records, so the handles alone
 * decide how long an operation is live. The last handle's deleter wakes the waiters, and queries
 * skip records that have expired.
 */
#include "fendra/src/indexer/merge_operation.hpp"

#include <algorithm>

namespace fendra::indexer {

MergeOperationInventory::MergeOperationInventory() : m_shared(std::make_shared<Shared>()) {}

MergeOperation MergeOperationInventory::create(std::uint64_t target_opstamp,
                                               std::span<const segment::SegmentId> segment_ids) {
    // The record tells the inventory when its last handle goes, so a waiter wakes up without polling.
    std::shared_ptr<const MergeOperation::Record> record(
        new MergeOperation::Record{target_opstamp, {segment_ids.begin(), segment_ids.end()}},
        [weak = std::weak_ptr<Shared>(m_shared)](const MergeOperation::Record* r) {
            // The deleter holds the inventory's state weakly, so a handle may outlive the
            // inventory and then wakes nobody.
            delete r;
            if (const auto shared = weak.lock()) {
                // Without the lock, the notice could fall between a waiter's check and its sleep
                // and be lost.
                const std::lock_guard guard(shared->lock);
                shared->released.notify_all();
            }
        });
    const std::lock_guard guard(m_shared->lock);
    // Forget the records nobody holds any more, so the list stays as long as the merges in flight.
    std::erase_if(m_shared->records, [](const auto& weak) { return weak.expired(); });
    m_shared->records.push_back(record);
    return MergeOperation(std::move(record));
}

std::vector<MergeOperation> MergeOperationInventory::list() const {
    std::vector<MergeOperation> out;
    const std::lock_guard guard(m_shared->lock);
    for (const auto& weak : m_shared->records) {
        // Locking the weak pointer tests and pins the record in one step.
        if (auto record = weak.lock()) out.push_back(MergeOperation(std::move(record)));
    }
    return out;
}

std::unordered_set<segment::SegmentId, segment::SegmentIdHash> MergeOperationInventory::segments_in_merge() const {
    std::unordered_set<segment::SegmentId, segment::SegmentIdHash> ids;
    for (const MergeOperation& op : list()) ids.insert(op.segment_ids().begin(), op.segment_ids().end());
    return ids;
}

void MergeOperationInventory::wait_until_empty() const {
    std::unique_lock guard(m_shared->lock);
    // Returns at once when nothing is live; a caller that still holds a handle would wait forever.
    m_shared->released.wait(guard, [&] {
        return std::ranges::all_of(m_shared->records, [](const auto& weak) { return weak.expired(); });
    });
}

}  // namespace fendra::indexer
