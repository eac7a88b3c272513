#include "fendra-common/src/mapped_allocator.hpp"

#include <sys/mman.h>

namespace fendra::detail {

void* map_block(std::size_t bytes) noexcept {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void unmap_block(void* block, std::size_t bytes) noexcept {
    // munmap rounds the length up to whole pages, as mmap did.
    (void)::munmap(block, bytes);
}

}  // namespace fendra::detail
