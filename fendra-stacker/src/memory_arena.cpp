#include "fendra-stacker/src/memory_arena.hpp"

#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "fendra-common/src/fatal.hpp"

namespace fendra::stacker {

void MemoryArena::FreeDeleter::operator()(std::uint8_t* p) const noexcept { std::free(p); }

MemoryArena::MemoryArena() = default;

namespace {

// Pages are zeroed a step at a time, ahead of the requests. A page comes from the C heap, which after the first
// freed page hands back memory it already holds; calloc then zeroed the whole megabyte by hand, 2 MiB of writes
// for a segment of one small document, while a page mapped fresh from the kernel costs a fault for every 4 KiB a
// large segment fills. Zeroing what the requests reach costs a large segment what calloc did and a small one
// almost nothing.
constexpr std::size_t kZeroStep = 64 * 1024;

std::size_t zero_end_for(std::size_t used) noexcept {
    return std::min(kPageSize, (used + kZeroStep - 1) / kZeroStep * kZeroStep);
}

}  // namespace

void MemoryArena::zero_to(std::size_t end) noexcept {
    std::memset(m_pages.back().get() + m_zeroed, 0, end - m_zeroed);
    m_zeroed = end;
}

Addr MemoryArena::allocate_slow(std::size_t n) {
    if (m_last_len + n <= kPageSize) {
        zero_to(zero_end_for(m_last_len + n));
        const Addr addr =
            make_addr(static_cast<std::uint32_t>(m_pages.size() - 1), static_cast<std::uint32_t>(m_last_len));
        m_last_len += n;
        return addr;
    }
    const std::size_t page_id = m_pages.size();
    FENDRA_CHECK(page_id < kMaxPages, "assertion failed: page_id < 4096");
    FENDRA_CHECK(n <= kPageSize, "assertion failed: len <= PAGE_SIZE");
    auto* memory = static_cast<std::uint8_t*>(std::malloc(kPageSize));
    if (memory == nullptr) fatal("memory allocation of an arena page failed");
    m_pages.reserve(16);
    m_pages.emplace_back(memory);
    m_zeroed = 0;
    zero_to(zero_end_for(n));
    m_last_len = n;
    return make_addr(static_cast<std::uint32_t>(page_id), 0);
}

}  // namespace fendra::stacker
