#include "fendra-common/src/wake_counter.hpp"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fendra {

// The futex word is the atomic's own storage.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void WakeCounter::notify(int how_many) noexcept {
    m_count.fetch_add(1, std::memory_order_release);
    if (m_waiters == 0) return;
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_count), FUTEX_WAKE_PRIVATE, how_many, nullptr, nullptr, 0);
}

void WakeCounter::sleep_while(std::uint32_t seen) noexcept {
    // EAGAIN (the counter moved already), EINTR (a signal) and a wake all return to the caller's look.
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_count), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

}  // namespace fendra
