#pragma once
// BoundedChannel: a queue of at most `capacity` messages between producer threads and one or more consumers.
// `send` waits while the queue is full; `recv` waits while it is empty and some sender is still open.
//
// A sender that found the queue full goes on only once the receivers have drained it to `resume_at` messages
// (a quarter of the capacity below it, so for a capacity under 8 as soon as one message was taken). Woken for
// every message taken, a sender on the same processor as a slower receiver would put one message in and wait
// again each time: two thread switches per message, which cost more than handing the message over. Senders
// that arrive while the queue is being drained wait with the others.
//
// The waits are WakeCounter's, which cannot lose a wake-up: with the C library's condition variable (glibc 2.36, its
// bug 25847) a receiver could sleep beside a queued message while every sender waited for it to drain, and indexing
// stopped for good; a timed look every 100 ms hid it, at the price of waking every idle worker ten times a second.
// An idle channel now wakes nobody, so no wait may count on a look it was not woken for: a sender woken by a drain
// that finds the queue full again (another sender came first) starts a drain of its own before it sleeps.
//
// Either end can go away: `close_senders` says no more messages come (receivers drain what is queued, then get
// nothing); `close_receivers` says nobody reads any more (queued messages are dropped and every waiting or later
// `send` fails). Both are idempotent. Capacity 0 is refused (a fault).
#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/wake_counter.hpp"

namespace fendra {

template <typename T>
class BoundedChannel {
public:
    explicit BoundedChannel(std::size_t capacity)
        : m_capacity(capacity), m_resume_at(capacity - std::max<std::size_t>(1, capacity / 4)) {
        FENDRA_CHECK(capacity > 0, "assertion failed: channel capacity > 0");
    }

    // True once the message is queued; false (the message dropped) when the receivers are gone.
    [[nodiscard]] bool send(T message) {
        std::unique_lock lock(m_mutex);
        m_not_full.wait(lock, [&] {
            if (m_receivers_closed || (!m_draining && m_queue.size() < m_capacity)) return true;
            // Found full, on arrival or woken after a drain that another sender's message filled again: only a
            // drain in progress has a receiver wake the senders, so this one starts it.
            if (m_queue.size() >= m_capacity) m_draining = true;
            return false;
        });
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
        if (m_draining && m_queue.size() <= m_resume_at) {
            m_draining = false;
            m_not_full.notify_all();
        }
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
    // How many queued messages a full queue is drained to before its senders go on.
    [[nodiscard]] std::size_t resume_at() const noexcept { return m_resume_at; }
    // Whether senders are being held until the queue is drained to resume_at.
    [[nodiscard]] bool draining() const {
        std::lock_guard lock(m_mutex);
        return m_draining;
    }

private:
    std::size_t m_capacity;
    std::size_t m_resume_at;
    mutable std::mutex m_mutex;
    WakeCounter m_not_full;
    WakeCounter m_not_empty;
    std::deque<T> m_queue;
    // Set by a sender that found the queue full, cleared once it is drained to m_resume_at.
    bool m_draining = false;
    bool m_senders_closed = false;
    bool m_receivers_closed = false;
};

}  // namespace fendra
