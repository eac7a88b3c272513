#pragma once
// CompressorThread: a block compressor moved onto a thread of its own, fed by a channel of 3 messages.
//
// The thread takes messages in order: a block is compressed and written, a store is stacked. The first failure
// stops it at once (the channel's receiving end is released, so the next send fails, and the file is left
// unfinished); when every sender is gone it closes the compressor and ends with that result. A thread that ends
// by an exception reports "Compressing thread panicked." at the join.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "fendra-common/src/bounded_channel.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/spare_threads.hpp"
#include "fendra/src/store/block_compressor.hpp"
#include "fendra/src/store/store_reader.hpp"

namespace fendra::store {

constexpr std::size_t kCompressorChannelCapacity = 3;

struct BlockMessage {
    std::vector<std::uint8_t> block;  // an owned copy: documents, offsets and count
    std::uint32_t num_docs_in_block = 0;
};
struct StackMessage {
    StoreReader reader;
};
using CompressorMessage = std::variant<BlockMessage, StackMessage>;

class CompressorThread {
public:
    // Starts the thread with the compressor; the system's error when it cannot.
    [[nodiscard]] static IoResult<std::unique_ptr<CompressorThread>> start(std::unique_ptr<BlockCompressor> compressor);
    // Abandons the store: the thread stops at its next message without finishing the file, and is joined.
    ~CompressorThread();

    // Queues a message, waiting while 3 are queued. When the thread has stopped: its error, or "Unidentified
    // error." (kind other) when it reports none.
    [[nodiscard]] IoResult<void> send(CompressorMessage message);
    // Says no more messages come (the thread then closes the compressor).
    void close_senders();
    // Waits for the thread and gives its result: "Thread already joined." (kind other) the second time,
    // "Compressing thread panicked." (kind other) when it ended by an exception.
    [[nodiscard]] IoResult<void> join();

private:
    struct Outcome {
        std::optional<IoResult<void>> result;  // absent when the thread panicked
        std::atomic<bool> abandoned{false};    // set by the destructor: leave the file unfinished
    };
    CompressorThread() : m_channel(std::make_shared<Channel>(kCompressorChannelCapacity)) {}
    // Messages travel boxed: a pointer moves through the queue cheaply (and keeps g++ 12's false "used
    // uninitialized" warnings about variants inside optionals away).
    using Channel = BoundedChannel<std::unique_ptr<CompressorMessage>>;
    static void run(std::unique_ptr<BlockCompressor> compressor, std::shared_ptr<Channel> channel,
                    std::shared_ptr<Outcome> outcome) noexcept;

    std::shared_ptr<Channel> m_channel;
    std::shared_ptr<Outcome> m_outcome = std::make_shared<Outcome>();
    std::optional<directory::SpareThreads::Handle> m_thread;
};

}  // namespace fendra::store
