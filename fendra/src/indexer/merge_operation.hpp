#pragma once
// MergeOperation: a shared handle to one tracked merge {target_opstamp, segment_ids}. Every operation is
// registered in its MergeOperationInventory for as long as some handle refers to it; a segment counts as in merge
// while a live operation names it, so the segment updater never hands one segment to two merges. Dropping the last
// handle releases the segments, whatever the merge's outcome.
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_set>
#include <vector>

#include "fendra/src/segment/segment_id.hpp"

namespace fendra::indexer {

class MergeOperationInventory;

class MergeOperation {
public:
    struct Record {
        std::uint64_t target_opstamp = 0;
        std::vector<segment::SegmentId> segment_ids;
    };

    // Deletes up to this stamp are applied to the inputs before they are merged.
    [[nodiscard]] std::uint64_t target_opstamp() const noexcept { return m_record->target_opstamp; }
    [[nodiscard]] const std::vector<segment::SegmentId>& segment_ids() const noexcept { return m_record->segment_ids; }

private:
    friend class MergeOperationInventory;
    explicit MergeOperation(std::shared_ptr<const Record> record) : m_record(std::move(record)) {}
    std::shared_ptr<const Record> m_record;
};

// Internally locked; registration and `list` hold the lock briefly. Copies share one inventory.
class MergeOperationInventory {
public:
    MergeOperationInventory();

    [[nodiscard]] MergeOperation create(std::uint64_t target_opstamp, std::span<const segment::SegmentId> segment_ids);
    // Every operation some handle still refers to, in creation order.
    [[nodiscard]] std::vector<MergeOperation> list() const;
    // The ids named by every live operation.
    [[nodiscard]] std::unordered_set<segment::SegmentId, segment::SegmentIdHash> segments_in_merge() const;
    // Blocks until no operation is live (the last handle of each has been dropped).
    void wait_until_empty() const;

private:
    struct Shared {
        mutable std::mutex lock;
        std::condition_variable released;
        std::vector<std::weak_ptr<const MergeOperation::Record>> records;
    };
    std::shared_ptr<Shared> m_shared;
};

}  // namespace fendra::indexer
