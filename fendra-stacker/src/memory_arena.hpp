#pragma once
// The append-only heap a segment writer keeps its growing data in: 1 MiB pages addressed by 32-bit arena addresses,
// so millions of postings lists and hash-map entries cost no per-object header and are freed all at once.
//
// Address layout (Addr, u32; stored inside arena data as 4 bytes little-endian):
//   bits 31..20  page id (0..4095)
//   bits 19..0   byte offset inside the page
// 4096 pages of 1 MiB are exactly the 4 GiB a u32 reaches. 0xFFFFFFFF is the null address (no block, empty slot).
//
// Allocation never splits a request over two pages: a request that does not fit in the rest of the last page opens
// a new page and the rest of the old one stays unused. No request exceeds a page (the largest are a hash-map entry,
// 2 + 65,535 + value bytes, and a list block, 32,768 + 4 bytes).
//
// Page 0 is only allocated by the first request: a segment writer makes arenas for kinds of data the schema may
// never produce, and a megabyte for each of them at every new segment cost more than indexing a small document.
// It still counts as one page, so memory reports do not depend on whether anything was written.
#include "fendra-common/src/little_endian.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace fendra::stacker {

using Addr = std::uint32_t;
constexpr Addr kNullAddr = 0xFFFFFFFFu;

constexpr unsigned kPageBits = 20;
constexpr std::size_t kPageSize = std::size_t{1} << kPageBits;  // 1,048,576 bytes
constexpr std::uint32_t kPageOffsetMask = static_cast<std::uint32_t>(kPageSize - 1);
constexpr std::size_t kMaxPages = 4096;  // 2^32 / kPageSize

[[nodiscard]] constexpr std::uint32_t addr_page(Addr addr) noexcept { return addr >> kPageBits; }
[[nodiscard]] constexpr std::uint32_t addr_offset(Addr addr) noexcept { return addr & kPageOffsetMask; }
[[nodiscard]] constexpr Addr make_addr(std::uint32_t page_id, std::uint32_t offset) noexcept {
    return (page_id << kPageBits) | offset;
}

class MemoryArena {
public:
    // An arena of one empty page (id 0), allocated at the first request.
    MemoryArena();
    MemoryArena(MemoryArena&&) noexcept = default;
    MemoryArena& operator=(MemoryArena&&) noexcept = default;
    MemoryArena(const MemoryArena&) = delete;
    MemoryArena& operator=(const MemoryArena&) = delete;

    // n bytes of zero-filled memory; n must be at most one page. A 4097th page ends the process.
    [[nodiscard]] Addr allocate_space(std::size_t n) {
        // Before page 0 exists m_last_len is past the end of a page, so the first request takes the slow path.
        if (m_last_len + n <= kPageSize) [[likely]] {
            const Addr addr = make_addr(static_cast<std::uint32_t>(m_pages.size() - 1),
                                        static_cast<std::uint32_t>(m_last_len));
            m_last_len += n;
            return addr;
        }
        return allocate_slow(n);
    }

    // Raw byte access. The caller keeps addr .. addr + len inside what it allocated.
    [[nodiscard]] std::uint8_t* data(Addr addr) noexcept {
        return m_pages[addr_page(addr)].get() + addr_offset(addr);
    }
    [[nodiscard]] const std::uint8_t* data(Addr addr) const noexcept {
        return m_pages[addr_page(addr)].get() + addr_offset(addr);
    }
    [[nodiscard]] std::span<const std::uint8_t> slice(Addr addr, std::size_t len) const noexcept {
        return {data(addr), len};
    }
    [[nodiscard]] std::span<std::uint8_t> slice_mut(Addr addr, std::size_t len) noexcept { return {data(addr), len}; }
    void write_bytes(Addr addr, std::span<const std::uint8_t> bytes) noexcept {
        if (!bytes.empty()) std::memcpy(data(addr), bytes.data(), bytes.size());
    }

    // Asks the processor to fetch the memory at addr for a coming write; any address is allowed (one outside the
    // arena is ignored), since callers guess it from data that may have changed.
    void prefetch_for_write(Addr addr) const noexcept {
        if (addr_page(addr) < m_pages.size()) __builtin_prefetch(m_pages[addr_page(addr)].get() + addr_offset(addr), 1);
    }

    // The same for a coming read; addr must be inside the arena.
    void prefetch(Addr addr) const noexcept { __builtin_prefetch(data(addr)); }

    // A trivially copyable record, copied as raw bytes (arena data has no alignment).
    template <typename T>
    [[nodiscard]] T read(Addr addr) const noexcept {
        static_assert(std::is_trivially_copyable_v<T>);
        T value;
        std::memcpy(&value, data(addr), sizeof(T));
        return value;
    }
    template <typename T>
    void write(Addr addr, const T& value) noexcept {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(data(addr), &value, sizeof(T));
    }

    [[nodiscard]] std::size_t num_pages() const noexcept { return m_pages.empty() ? 1 : m_pages.size(); }
    [[nodiscard]] std::size_t mem_usage() const noexcept { return num_pages() * kPageSize; }
    // Whether any memory was handed out (page 0 exists).
    [[nodiscard]] bool is_untouched() const noexcept { return m_pages.empty(); }

private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const noexcept;
    };
    using Page = std::unique_ptr<std::uint8_t[], FreeDeleter>;

    // A request past the end of the last page: opens the next page (page 0 if none exists) with its first n bytes
    // handed out.
    Addr allocate_slow(std::size_t n);

    std::vector<Page> m_pages;
    // Bytes handed out of the last page; more than a page while there is none.
    std::size_t m_last_len = kPageSize + 1;
};

}  // namespace fendra::stacker
