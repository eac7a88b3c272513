#include "fendra-stacker/src/memory_arena.hpp"

#include <cstdlib>
#include <new>

#include "fendra-common/src/fatal.hpp"

namespace fendra::stacker {

void MemoryArena::FreeDeleter::operator()(std::uint8_t* p) const noexcept { std::free(p); }

MemoryArena::MemoryArena() = default;

Addr MemoryArena::add_page(std::size_t n) {
    const std::size_t page_id = m_pages.size();
    FENDRA_CHECK(page_id < kMaxPages, "assertion failed: page_id < 4096");
    FENDRA_CHECK(n <= kPageSize, "assertion failed: len <= PAGE_SIZE");
    // calloc: large blocks come straight from the kernel already zeroed, so an untouched page costs no writes.
    auto* memory = static_cast<std::uint8_t*>(std::calloc(kPageSize, 1));
    if (memory == nullptr) fatal("memory allocation of an arena page failed");
    m_pages.reserve(16);
    m_pages.emplace_back(memory);
    m_last_len = n;
    return make_addr(static_cast<std::uint32_t>(page_id), 0);
}

}  // namespace fendra::stacker
