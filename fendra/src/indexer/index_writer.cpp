#include "fendra/src/indexer/index_writer.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "fendra-common/src/try.hpp"
#include "fendra-stacker/src/slot_table_stock.hpp"
#include "fendra/src/directory/spare_threads.hpp"
#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/indexer/delete_queue.hpp"
#include "fendra/src/indexer/index_worker.hpp"
#include "fendra/src/indexer/index_writer_status.hpp"
#include "fendra/src/indexer/operation_channel.hpp"
#include "fendra/src/indexer/segment_updater.hpp"
#include "fendra/src/indexer/stamper.hpp"
#include "fendra/src/indexer/term_delete_target.hpp"
#include "fendra/src/log/log.hpp"

namespace fendra::indexer {
namespace {

constexpr const char* kWriterTarget = "fendra::indexer::index_writer";
constexpr const char* kCommitTarget = "fendra::indexer::prepared_commit";
constexpr const char* kWorkerNamePrefix = "thrd-fendra-index";
constexpr const char* kKilledText =
    "An index writer was killed. A worker thread encountered an error (io::Error most likely) or panicked.";
constexpr const char* kWorkerStartRefused =
    "The index writer was killed. It can happen if an indexing worker encountered an Io error for instance.";
// What a worker that ended abnormally leaves: its termination payload is not kept.
constexpr const char* kWorkerEndedAbnormally = "An indexing worker ended abnormally.";

// What a worker thread hands back: its result, or nothing when it ended abnormally.
struct WorkerOutcome {
    std::optional<FendraResult<void>> result;
};

// Every commit replaces the workers: their threads are kept for the next generation's workers.
directory::SpareThreads& worker_threads() {
    static directory::SpareThreads& set = directory::SpareThreads::make(kMaxNumThreads);
    return set;
}

struct WorkerHandle {
    directory::SpareThreads::Handle thread;
    std::shared_ptr<WorkerOutcome> outcome;

    // The worker's result once it has ended; joining is safe because the worker's channel has lost its sender.
    FendraResult<void> join() {
        thread.join();
        if (!outcome->result) return std::unexpected(FendraError::error_in_thread(kWorkerEndedAbnormally));
        return std::move(*outcome->result);
    }
};

}  // namespace

std::size_t num_threads_for_budget(std::size_t memory_budget, std::size_t num_processors) noexcept {
    std::size_t n = std::clamp<std::size_t>(num_processors, 1, kMaxNumThreads);
    if (memory_budget / n < kMemoryBudgetNumBytesMin) n = std::max<std::size_t>(1, memory_budget / kMemoryBudgetNumBytesMin);
    return n;
}

struct IndexWriter::Impl {
    Impl(Index idx, OperationSender sender, std::shared_ptr<IndexWriterStatus> st, SegmentUpdater updater,
         DeleteQueue queue, Stamper stamper, directory::HeldLock held, std::size_t budget, std::size_t threads,
         std::uint64_t committed)
        : operation_sender(std::move(sender)),
          index(std::move(idx)),
          status(std::move(st)),
          segment_updater(std::move(updater)),
          delete_queue(std::move(queue)),
          stamper(std::move(stamper)),
          lock(std::move(held)),
          memory_budget_per_thread(budget),
          num_threads(threads),
          committed_opstamp(committed) {}

    ~Impl() { stop(); }

    // Starts one worker on the current status's channel.
    FendraResult<void> add_indexing_worker() {
        std::optional<OperationReceiver> receiver = status->operation_receiver();
        if (!receiver) return std::unexpected(FendraError::error_in_thread(kWorkerStartRefused));
        auto outcome = std::make_shared<WorkerOutcome>();
        auto worker = std::make_unique<IndexWorker>(IndexWorker{std::move(*receiver), status->create_bomb(),
                                                                segment_updater, delete_queue.cursor(),
                                                                memory_budget_per_thread, index, term_tables});
        std::string name = kWorkerNamePrefix + std::to_string(next_worker_number);
        try {
            directory::SpareThreads::Handle thread = worker_threads().run([worker = std::move(worker), outcome,
                                                                           name = std::move(name)]() mutable {
                directory::set_current_thread_name(name);
                try {
                    outcome->result = index_worker_loop(*worker);
                } catch (...) {
                    // Ended abnormally: the outcome stays empty and the undefused bomb kills the generation.
                }
                worker.reset();
            });
            worker_handles.push_back({std::move(thread), std::move(outcome)});
        } catch (const std::system_error& e) {
            // The prepared values (and so the bomb) are gone with the refused thread's function object.
            return std::unexpected(FendraError(IoError::from_errno(e.code().value())));
        }
        ++next_worker_number;
        return {};
    }

    // A fresh channel generation: the old channel keeps what is queued for the running workers, then closes.
    void new_generation() {
        auto [sender, receiver] = operation_channel(kOperationChannelCapacity);
        operation_sender = std::move(sender);
        status = std::make_shared<IndexWriterStatus>(std::move(receiver));
    }

    // Kills the updater, closes the channel, joins every worker, then stops the updater's threads. What was not
    // committed is dropped.
    void stop() {
        segment_updater.kill();
        {
            auto [sender, receiver] = operation_channel(1);
            operation_sender = std::move(sender);
        }
        for (WorkerHandle& handle : worker_handles) (void)handle.join();
        worker_handles.clear();
        segment_updater.shutdown();
    }

    OperationSender operation_sender;
    std::vector<WorkerHandle> worker_handles;
    Index index;
    std::shared_ptr<IndexWriterStatus> status;
    SegmentUpdater segment_updater;
    DeleteQueue delete_queue;
    Stamper stamper;
    directory::HeldLock lock;
    std::size_t memory_budget_per_thread;
    std::size_t next_worker_number = 0;
    std::size_t num_threads;
    std::uint64_t committed_opstamp;
    // Each worker's term table goes back here when its segment is written, for the next segment or the next
    // commit's worker: freed with the writer.
    std::shared_ptr<stacker::SlotTableStock> term_tables = std::make_shared<stacker::SlotTableStock>(num_threads);
};

FendraResult<IndexWriter> IndexWriter::create(const Index& index, std::size_t num_threads, std::size_t memory_budget) {
    const std::size_t n = std::max<std::size_t>(1, num_threads);
    auto lock = index.directory().acquire_lock(directory::INDEX_WRITER_LOCK);
    if (!lock) return std::unexpected(FendraError::lock_failure(std::move(lock).error(), kLockFailureText));
    const std::size_t per_thread = memory_budget / n;
    if (per_thread < kMemoryBudgetNumBytesMin) {
        return std::unexpected(FendraError::invalid_argument("The memory arena in bytes per thread needs to be at least " +
                                                             std::to_string(kMemoryBudgetNumBytesMin) + "."));
    }
    if (per_thread >= kMemoryBudgetNumBytesMax) {
        return std::unexpected(FendraError::invalid_argument("The memory arena in bytes per thread cannot exceed " +
                                                             std::to_string(kMemoryBudgetNumBytesMax)));
    }
    auto [sender, receiver] = operation_channel(kOperationChannelCapacity);
    DeleteQueue delete_queue;
    const IndexMeta meta = TRY(index.load_metas());
    Stamper stamper(meta.opstamp);
    SegmentUpdater updater = TRY(SegmentUpdater::create(index, stamper, delete_queue.cursor()));
    auto impl = std::make_unique<Impl>(index, std::move(sender), std::make_shared<IndexWriterStatus>(std::move(receiver)),
                                       std::move(updater), std::move(delete_queue), std::move(stamper),
                                       std::move(*lock), per_thread, n, meta.opstamp);
    for (std::size_t i = 0; i < n; ++i) TRY(impl->add_indexing_worker());
    return IndexWriter(std::move(impl));
}

IndexWriter::IndexWriter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
IndexWriter::IndexWriter(IndexWriter&&) noexcept = default;
IndexWriter::~IndexWriter() = default;

FendraResult<std::uint64_t> IndexWriter::add_document(Document document) const {
    const std::uint64_t opstamp = m_impl->stamper.stamp();
    AddBatch batch;
    batch.push_back(AddOperation{opstamp, std::move(document)});
    // The status of this generation holds a receiver, so a send fails only once the generation was killed.
    if (!m_impl->status->is_alive() || !m_impl->operation_sender.send(std::move(batch))) {
        return std::unexpected(FendraError::error_in_thread(kKilledText));
    }
    return opstamp;
}

std::uint64_t IndexWriter::delete_term(Term term) const {
    auto target = term_delete_target(m_impl->index.schema(), std::move(term));
    const std::uint64_t opstamp = m_impl->stamper.stamp();
    if (target) m_impl->delete_queue.push(DeleteOperation{opstamp, std::move(*target)});
    return opstamp;
}

FendraResult<PreparedCommit> IndexWriter::prepare_commit() {
    log::emit(log::Level::Info, kWriterTarget, [] { return std::string("Preparing commit"); });
    Impl& impl = *m_impl;
    impl.new_generation();
    std::vector<WorkerHandle> former = std::move(impl.worker_handles);
    impl.worker_handles.clear();
    // Every former worker ends once it has drained the old channel and registered its last segment. Each is
    // replaced on the new channel whatever its outcome, so a failed commit never leaves the writer without
    // workers (queued documents would then wait forever); the first failure is reported.
    std::optional<FendraError> failure;
    for (WorkerHandle& handle : former) {
        FendraResult<void> ended = handle.join();
        if (!ended && !failure) failure = std::move(ended).error();
        if (auto started = impl.add_indexing_worker(); !started && !failure) failure = std::move(started).error();
    }
    if (failure) return std::unexpected(std::move(*failure));
    const std::uint64_t opstamp = impl.stamper.stamp();
    log::emit(log::Level::Info, kWriterTarget, [&] { return "Prepared commit " + std::to_string(opstamp); });
    return PreparedCommit(*this, opstamp);
}

FendraResult<std::uint64_t> PreparedCommit::commit() && {
    log::emit(log::Level::Info, kCommitTarget, [&] { return "committing " + std::to_string(m_opstamp); });
    IndexWriter::Impl& impl = *m_writer->m_impl;
    const std::uint64_t opstamp = TRY(impl.segment_updater.schedule_commit(m_opstamp, std::move(m_payload)).wait());
    impl.committed_opstamp = opstamp;
    return opstamp;
}

FendraResult<std::uint64_t> IndexWriter::commit() {
    PreparedCommit prepared = TRY(prepare_commit());
    return std::move(prepared).commit();
}

void IndexWriter::delete_all_documents() {
    // The stamper is not moved back: documents and deletes stamped since the last commit may still be in flight,
    // and handing their stamps out again would let an older delete remove a newer document.
    m_impl->segment_updater.remove_all_segments();
}

FendraResult<std::uint64_t> IndexWriter::rollback() {
    Impl& impl = *m_impl;
    impl.stop();
    const Index index = impl.index;
    const IndexMeta meta = TRY(index.load_metas());
    DeleteQueue delete_queue;
    // Stamps continue past everything handed out, so a reader never sees an opstamp twice.
    const std::uint64_t next = std::max(meta.opstamp, impl.stamper.stamp());
    impl.stamper.revert(next);
    const std::shared_ptr<MergePolicy> policy = impl.segment_updater.get_merge_policy();
    impl.segment_updater = TRY(SegmentUpdater::create(index, impl.stamper, delete_queue.cursor()));
    impl.segment_updater.set_merge_policy(policy);
    impl.delete_queue = std::move(delete_queue);
    impl.new_generation();
    for (std::size_t i = 0; i < impl.num_threads; ++i) TRY(impl.add_indexing_worker());
    impl.committed_opstamp = meta.opstamp;
    return meta.opstamp;
}

FutureResult<std::optional<segment::SegmentMeta>> IndexWriter::merge(
    const std::vector<segment::SegmentId>& segment_ids) const {
    // An empty list is the caller's (an index emptied by a delete-all has no segment to name), not a fault.
    if (segment_ids.empty()) {
        return FutureResult<std::optional<segment::SegmentMeta>>::ready(
            std::unexpected(FendraError::invalid_argument("Segment_ids cannot be empty.")));
    }
    const SegmentUpdater& updater = m_impl->segment_updater;
    return updater.start_merge(updater.make_merge_operation(segment_ids));
}

std::shared_ptr<MergePolicy> IndexWriter::get_merge_policy() const { return m_impl->segment_updater.get_merge_policy(); }
void IndexWriter::set_merge_policy(std::shared_ptr<MergePolicy> policy) const {
    m_impl->segment_updater.set_merge_policy(std::move(policy));
}
FendraResult<void> IndexWriter::wait_merging_threads() const { return m_impl->segment_updater.wait_merging_threads(); }

const Index& IndexWriter::index() const noexcept { return m_impl->index; }
std::uint64_t IndexWriter::commit_opstamp() const noexcept { return m_impl->committed_opstamp; }
std::size_t IndexWriter::num_threads() const noexcept { return m_impl->num_threads; }
std::size_t IndexWriter::memory_budget_per_thread() const noexcept { return m_impl->memory_budget_per_thread; }

}  // namespace fendra::indexer

namespace fendra {

FendraResult<indexer::IndexWriter> Index::writer(std::size_t memory_budget) const {
    const std::size_t n = indexer::num_threads_for_budget(memory_budget, std::thread::hardware_concurrency());
    return indexer::IndexWriter::create(*this, n, memory_budget);
}

FendraResult<indexer::IndexWriter> Index::writer_with_num_threads(std::size_t num_threads, std::size_t memory_budget) const {
    return indexer::IndexWriter::create(*this, num_threads, memory_budget);
}

}  // namespace fendra
