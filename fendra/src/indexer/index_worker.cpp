#include "fendra/src/indexer/index_worker.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/indexer/apply_deletes.hpp"
#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::indexer {
namespace {

constexpr const char* kTarget = "fendra::indexer::index_writer";

// The next batch that holds an operation, or none once the channel is closed and drained.
std::optional<AddBatch> next_batch(const OperationReceiver& receiver) {
    for (;;) {
        std::optional<AddBatch> batch = receiver.recv();
        if (!batch || !batch->empty()) return batch;
    }
}

FendraResult<void> index_documents(std::size_t budget, const Index& index, const Segment& segment, AddBatch first,
                                   const OperationReceiver& receiver, const SegmentUpdater& updater,
                                   DeleteCursor cursor, stacker::SlotTableStock* term_tables) {
    SegmentWriter writer = TRY(SegmentWriter::for_segment(budget, segment, index.tokenizers(),
                                                          index.fast_field_tokenizers(), term_tables));
    const std::size_t limit = budget - kMarginInBytes;
    std::optional<AddBatch> batch = std::move(first);
    while (batch) {
        for (AddOperation& operation : *batch) TRY(writer.add_document(std::move(operation)));
        if (writer.mem_usage() >= limit) {
            log::emit(log::Level::Info, kTarget, [&] {
                return "Buffer limit reached, flushing segment with maxdoc=" + std::to_string(writer.max_doc()) + ".";
            });
            break;
        }
        batch = next_batch(receiver);
    }
    // A killed updater means the writer is going away: what this segment holds is dropped, never half-registered.
    if (!updater.is_alive()) return {};

    const std::uint32_t max_doc = writer.max_doc();
    FENDRA_CHECK(max_doc > 0, "assertion failed: max_doc > 0");
    const std::vector<std::uint64_t> doc_opstamps = TRY(std::move(writer).finalize());
    const Segment finished = segment.with_max_doc(max_doc);
    std::optional<BitSet> alive = TRY(apply_deletes(finished, cursor, doc_opstamps));
    const segment::SegmentMeta meta = finished.meta();
    // The flag is shared by every copy of the meta: the temporary store stops counting among the segment's files.
    meta.untrack_temp_docstore();
    TRY(updater.schedule_add_segment(SegmentEntry(meta, std::move(cursor), std::move(alive))).wait());
    return {};
}

}  // namespace

FendraResult<void> index_worker_loop(IndexWorker& worker) {
    for (;;) {
        std::optional<AddBatch> batch = next_batch(worker.receiver);
        if (!batch) {
            worker.bomb.defuse();
            return {};
        }
        // Deletes older than the segment's first document cannot remove any of its documents.
        worker.delete_cursor.skip_to(batch->front().opstamp);
        const Segment segment = worker.index.new_segment();
        TRY(index_documents(worker.memory_budget, worker.index, segment, std::move(*batch), worker.receiver,
                            worker.segment_updater, worker.delete_cursor, worker.term_tables.get()));
    }
}

}  // namespace fendra::indexer
