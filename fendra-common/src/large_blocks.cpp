/*
 * Sets glibc's mmap threshold once per process; setting it explicitly also stops glibc from
 * adjusting it by itself.
 */
#include "fendra-common/src/large_blocks.hpp"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace fendra {

namespace {
constexpr int kLargeBlockBytes = 256 * 1024;
}  // namespace

void keep_large_blocks_out_of_the_heap() noexcept {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { (void)::mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes); });
#endif
}

}  // namespace fendra
