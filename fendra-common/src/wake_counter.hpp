#pragma once
// WakeCounter: what a thread waits on for a state guarded by a mutex, in place of std::condition_variable, built on
// the kernel's futex so that no wake-up can be lost.
//
// The C library of this system (glibc 2.36) can lose a condition variable's wake-up under heavy hand-overs (its bug
// 25847: a waiter that wakes spuriously undoes the wrong count), and a waiter then sleeps beside the state it waits
// for. Here a waiter reads the counter while it still holds the mutex, and the kernel puts it to sleep only if the
// counter still has that value: a notifier changes the state under the same mutex and then moves the counter on, so
// either the waiter saw the new state before it slept, or the counter moved and the futex does not sleep, or the
// waiter is already on the futex's queue and the wake reaches it. The waits have no time limit: an idle waiter
// costs nothing.
//
// Notify with the mutex held: the count of waiters that decides whether a wake needs the system call is read under
// it.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace fendra {

class WakeCounter {
public:
    WakeCounter() = default;
    WakeCounter(const WakeCounter&) = delete;
    WakeCounter& operator=(const WakeCounter&) = delete;

    // Until `ready()` holds: `lock` (held on entry, on the state's mutex) is released while the thread sleeps and
    // held again whenever `ready` is called.
    template <typename Ready>
    void wait(std::unique_lock<std::mutex>& lock, Ready ready) {
        while (!ready()) {
            const std::uint32_t seen = m_count.load(std::memory_order_relaxed);
            ++m_waiters;
            lock.unlock();
            sleep_while(seen);
            lock.lock();
            --m_waiters;
        }
    }

    // Wakes one waiter (or more: a waiter that was between its look and its sleep goes on too). Mutex held.
    void notify_one() noexcept { notify(1); }
    // Wakes every waiter. Mutex held.
    void notify_all() noexcept { notify(kEveryone); }

private:
    static constexpr int kEveryone = 0x7fffffff;
    void notify(int how_many) noexcept;
    // Returns once the counter is no longer `seen`, or on a spurious wake (the caller looks again).
    void sleep_while(std::uint32_t seen) noexcept;

    std::atomic<std::uint32_t> m_count{0};
    std::uint32_t m_waiters = 0;  // under the state's mutex
};

}  // namespace fendra
