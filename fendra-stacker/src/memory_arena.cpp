#include "fendra-stacker/src/memory_arena.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/mapped_allocator.hpp"

namespace fendra::stacker {

// Pages are mapped fresh from the system (mapped_allocator.hpp), so they arrive zero-filled and go back to it when
// the arena goes: a segment writer's pages never stay in a thread's heap after its segment is written. A page
// costs a fault for each 4 KiB a segment fills, and nothing for what it leaves untouched.
void MemoryArena::FreeDeleter::operator()(std::uint8_t* p) const noexcept { detail::unmap_block(p, kPageSize); }

MemoryArena::MemoryArena() = default;

Addr MemoryArena::allocate_slow(std::size_t n) {
    const std::size_t page_id = m_pages.size();
    FENDRA_CHECK(page_id < kMaxPages, "assertion failed: page_id < 4096");
    FENDRA_CHECK(n <= kPageSize, "assertion failed: len <= PAGE_SIZE");
    auto* memory = static_cast<std::uint8_t*>(detail::map_block(kPageSize));
    if (memory == nullptr) fatal("memory allocation of an arena page failed");
    m_pages.reserve(16);
    m_pages.emplace_back(memory);
    m_last_len = n;
    return make_addr(static_cast<std::uint32_t>(page_id), 0);
}

}  // namespace fendra::stacker
