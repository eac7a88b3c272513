/*
 * Runs a BlockCompressor on a separate thread fed by a channel. The caller starts it, sends blocks
 * and stores in file order, calls close_senders and then join, which returns the result of closing
 * the file. The channel and the outcome are shared by both sides; the outcome's result is read
 * only after the thread has been joined. A failed message ends the thread early, and the error
 * reaches the caller through send or join.
 */
#include "fendra/src/store/compressor_thread.hpp"

#include <system_error>

#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/store/store_writer.hpp"

namespace fendra::store {
namespace {

// A segment's store and up to a few merges' stores are written at a time.
directory::SpareThreads& compressor_threads() {
    static directory::SpareThreads& set = directory::SpareThreads::make(2);
    return set;
}

}  // namespace

IoResult<std::unique_ptr<CompressorThread>> CompressorThread::start(std::unique_ptr<BlockCompressor> compressor) {
    std::unique_ptr<CompressorThread> self(new CompressorThread());
    try {
        // The thread gets its own references to the channel and the outcome and does not use self.
        // If starting throws, m_thread stays empty and the destructor has nothing to join.
        self->m_thread.emplace(compressor_threads().run(
            [compressor = std::move(compressor), channel = self->m_channel, outcome = self->m_outcome]() mutable {
                run(std::move(compressor), channel, outcome);
            }));
    } catch (const std::system_error& e) {
        return std::unexpected(IoError::from_errno(e.code().value()));
    }
    return self;
}

CompressorThread::~CompressorThread() {
    if (!m_thread) return;
    // Set before the channel is closed, so that a thread which then leaves its receive loop sees
    // it and does not finish the file as if it were complete.
    m_outcome->abandoned.store(true);
    m_channel->close_receivers();
    (void)join();
}

void CompressorThread::run(std::unique_ptr<BlockCompressor> compressor,
                           std::shared_ptr<Channel> channel,
                           std::shared_ptr<Outcome> outcome) noexcept {
    directory::set_current_thread_name(kCompressorThreadName);
    try {
        while (std::optional<std::unique_ptr<CompressorMessage>> message = channel->recv()) {
            IoResult<void> done = std::visit(
                [&](auto& m) -> IoResult<void> {
                    if constexpr (std::is_same_v<std::decay_t<decltype(m)>, BlockMessage>) {
                        return compressor->compress_block_and_write(m.block, m.num_docs_in_block);
                    } else {
                        return compressor->stack(m.reader);
                    }
                },
                **message);
            if (!done) {
                // Closing the receiving side tells the sender to stop; its next send fails and
                // picks up this error by joining.
                channel->close_receivers();
                compressor.reset();
                outcome->result = std::move(done);
                return;
            }
        }
        if (outcome->abandoned.load()) {
            outcome->result = std::unexpected(IoError::other("doc store writer dropped before close"));
            return;
        }
        outcome->result = std::move(*compressor).close();
    } catch (...) {
        channel->close_receivers();
        // An empty result stands for an exception, which join reports as a panic; nothing may
        // escape a noexcept function.
        outcome->result.reset();
    }
}

IoResult<void> CompressorThread::send(CompressorMessage message) {
    if (m_channel->send(std::make_unique<CompressorMessage>(std::move(message)))) return {};
    // The channel refuses a message once the thread has stopped receiving, so the real cause is in
    // the outcome. A further failing send finds no thread and gets "Thread already joined."
    IoResult<void> joined = join();
    if (joined) return std::unexpected(IoError::other("Unidentified error."));
    return joined;
}

// Needed before join on the normal path, as the thread keeps receiving until the channel ends or a
// message fails.
void CompressorThread::close_senders() { m_channel->close_senders(); }

IoResult<void> CompressorThread::join() {
    if (!m_thread) return std::unexpected(IoError::other("Thread already joined."));
    m_thread->join();
    // Marks the thread as joined, so a second join returns an error and the destructor does
    // nothing.
    m_thread.reset();
    if (!m_outcome->result) return std::unexpected(IoError::other("Compressing thread panicked."));
    return *m_outcome->result;
}

}  // namespace fendra::store
