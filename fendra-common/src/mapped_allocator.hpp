#pragma once
// Large blocks straight from the system, for the engine's buffers that reach hundreds of kilobytes or a few
// megabytes: a segment's sorted term list, its arena pages, a dictionary's term infos, a term's postings and
// positions while they are written, a merge's document maps.
//
// Why not malloc: glibc raises the size from which it maps a block apart to the size of every such block freed (up
// to 32 MB), so once the first of these buffers is freed, every later one comes from a thread's heap and stays
// resident there when freed. Merges run on four threads and their buffers grow with the segments merged: a
// writer's resident memory climbed by 25 MB over 100,000 documents. Fixing that size with mallopt would change it
// for the whole process, and the engine lives inside the browser; mapping its own large blocks keeps the process's
// allocator as it was, and these blocks go back to the system when freed.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace fendra {

// From this size on a block is mapped apart: glibc's own starting size for that, so the engine's blocks are served
// as an untouched allocator would serve them.
inline constexpr std::size_t kMappedBlockBytes = 128 * 1024;

namespace detail {
// A fresh zeroed private mapping of at least `bytes`, page-aligned; null when the system refuses it.
[[nodiscard]] void* map_block(std::size_t bytes) noexcept;
void unmap_block(void* block, std::size_t bytes) noexcept;
}  // namespace detail

// A standard allocator: blocks below kMappedBlockBytes come from operator new, larger ones from map_block. The
// choice depends only on the size, which deallocate is given again, so no block carries a header.
template <class T>
class MappedAllocator {
public:
    using value_type = T;
    using is_always_equal = std::true_type;
    static_assert(alignof(T) <= 4096, "a mapped block is page-aligned");

    MappedAllocator() noexcept = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U>&) noexcept {}  // NOLINT: rebinding, as std::allocator does

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMappedBlockBytes) return std::allocator<T>{}.allocate(n);
        void* block = detail::map_block(bytes);
        if (block == nullptr) throw std::bad_alloc();  // as operator new does
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kMappedBlockBytes) {
            std::allocator<T>{}.deallocate(p, n);
        } else {
            detail::unmap_block(p, bytes);
        }
    }

    template <class U>
    friend bool operator==(const MappedAllocator&, const MappedAllocator<U>&) noexcept {
        return true;
    }
};

template <class T>
using MappedVector = std::vector<T, MappedAllocator<T>>;

// A mapped vector holds the same values as a plain one when their elements are equal one by one.
template <class T, class A, class B>
    requires(!std::is_same_v<A, B>)
[[nodiscard]] bool operator==(const std::vector<T, A>& a, const std::vector<T, B>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace fendra
