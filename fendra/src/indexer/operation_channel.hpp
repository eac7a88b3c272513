#pragma once
// The index writer's operation channel: added documents travel in batches from the writer's callers to its
// indexing workers through one bounded queue of 10,000 batches (a caller waits while it is full).
//
// One sender (the writer's) and any number of receivers (each worker, and the writer's status record, so the
// channel never looks closed to a caller while its generation is alive). Dropping the sender closes the channel
// for the receivers once they have drained it; dropping the last receiver makes every send fail at once and drops
// what is queued.
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "fendra-common/src/bounded_channel.hpp"
#include "fendra/src/indexer/segment_writer.hpp"

namespace fendra::indexer {

inline constexpr std::size_t kOperationChannelCapacity = 10'000;

// The writer sends batches of one operation; workers skip empty batches.
using AddBatch = std::vector<AddOperation>;

namespace detail {
struct OperationQueue {
    explicit OperationQueue(std::size_t capacity) : channel(capacity) {}
    BoundedChannel<AddBatch> channel;
    std::atomic<std::size_t> receivers{0};
};
}  // namespace detail

class OperationReceiver {
public:
    explicit OperationReceiver(std::shared_ptr<detail::OperationQueue> queue);
    OperationReceiver(const OperationReceiver& other);
    OperationReceiver(OperationReceiver&& other) noexcept = default;
    OperationReceiver& operator=(const OperationReceiver&) = delete;
    OperationReceiver& operator=(OperationReceiver&&) = delete;
    ~OperationReceiver();

    // The next batch, waiting while the channel is empty and open; none once it is closed and drained.
    [[nodiscard]] std::optional<AddBatch> recv() const { return m_queue->channel.recv(); }

private:
    std::shared_ptr<detail::OperationQueue> m_queue;
};

class OperationSender {
public:
    explicit OperationSender(std::shared_ptr<detail::OperationQueue> queue) : m_queue(std::move(queue)) {}
    OperationSender(OperationSender&&) noexcept = default;
    OperationSender& operator=(OperationSender&& other) noexcept;
    ~OperationSender() { close(); }

    // False (the batch dropped) when no receiver is left.
    [[nodiscard]] bool send(AddBatch batch) const { return m_queue->channel.send(std::move(batch)); }

private:
    void close() noexcept {
        if (m_queue) m_queue->channel.close_senders();
    }
    std::shared_ptr<detail::OperationQueue> m_queue;
};

// A new channel of `capacity` batches.
[[nodiscard]] std::pair<OperationSender, OperationReceiver> operation_channel(std::size_t capacity);

}  // namespace fendra::indexer
