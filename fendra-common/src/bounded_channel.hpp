#pragma once
// BoundedChannel: a queue of at most `capacity` messages between producer threads and one or more consumers.
// `send` waits while the queue is full; `recv` waits while it is empty and some sender is still open.
//
// Either end can go away: `close_senders` says no more messages come (receivers drain what is queued, then get
// nothing); `close_receivers` says nobody reads any more (queued messages are dropped and every waiting or later
// `send` fails). Both are idempotent. Capacity 0 is refused (a fault).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "fendra-common/src/fatal.hpp"

namespace fendra {

template <typename T>
class BoundedChannel {
public:
    explicit BoundedChannel(std::size_t capacity) : m_capacity(capacity) {
        FENDRA_CHECK(capacity > 0, "assertion failed: channel capacity > 0");
    }

    // True once the message is queued; false (the message dropped) when the receivers are gone.
    [[nodiscard]] bool send(T message) {
        std::unique_lock lock(m_mutex);
        m_not_full.wait(lock, [&] { return m_receivers_closed || m_queue.size() < m_capacity; });
        if (m_receivers_closed) return false;
        m_queue.push_back(std::move(message));
        m_not_empty.notify_one();
        return true;
    }

    // The next message, or nothing once the senders are closed and the queue is drained (or the receivers closed).
    [[nodiscard]] std::optional<T> recv() {
        std::unique_lock lock(m_mutex);
        m_not_empty.wait(lock, [&] { return m_receivers_closed || m_senders_closed || !m_queue.empty(); });
        if (m_receivers_closed || m_queue.empty()) return std::nullopt;
        T message = std::move(m_queue.front());
        m_queue.pop_front();
        m_not_full.notify_one();
        return message;
    }

    void close_senders() {
        std::lock_guard lock(m_mutex);
        m_senders_closed = true;
        m_not_empty.notify_all();
    }

    void close_receivers() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_receivers_closed = true;
            dropped.swap(m_queue);
            m_not_full.notify_all();
            m_not_empty.notify_all();
        }
    }

    [[nodiscard]] std::size_t capacity() const noexcept { return m_capacity; }

private:
    std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_not_full;
    std::condition_variable m_not_empty;
    std::deque<T> m_queue;
    bool m_senders_closed = false;
    bool m_receivers_closed = false;
};

}  // namespace fendra
