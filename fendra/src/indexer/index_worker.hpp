#pragma once
// The indexing worker: a thread of the index writer that takes batches of added documents from the writer's
// channel, fills one in-construction segment until its segment writer has used the memory budget (less a 1 MB
// margin) or the channel is closed, finalises it, applies the deletes queued while it was filled, and hands it to
// the segment updater, waiting until it is registered. Then it starts the next segment. When the channel is closed
// and drained (a commit replaced it, or the writer is going away) it defuses its bomb and ends.
#include <cstddef>
#include <memory>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/delete_queue.hpp"
#include "fendra/src/indexer/index_writer_status.hpp"
#include "fendra/src/indexer/operation_channel.hpp"
#include "fendra/src/indexer/segment_updater.hpp"

namespace fendra::stacker {
class SlotTableStock;
}

namespace fendra::indexer {

// A segment is flushed when its writer uses at least budget - this margin.
inline constexpr std::size_t kMarginInBytes = 1'000'000;

struct IndexWorker {
    OperationReceiver receiver;
    IndexWriterBomb bomb;
    SegmentUpdater segment_updater;
    DeleteCursor delete_cursor;
    std::size_t memory_budget;
    Index index;
    // Term tables handed from one segment to the next, shared by the writer's workers; may be null.
    std::shared_ptr<stacker::SlotTableStock> term_tables;
};

// The thread body; its result is what the writer gets when it joins the thread.
[[nodiscard]] FendraResult<void> index_worker_loop(IndexWorker& worker);

}  // namespace fendra::indexer
