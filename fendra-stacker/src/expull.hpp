#pragma once
// ExpUnrolledLinkedList: a growable byte list inside a MemoryArena, used for every postings list and every column's
// value list of a segment being built. It is a plain 12-byte record, embedded by value in its owner's record (which
// itself lives in an arena), so it is copied in and out of hash-map values as raw bytes.
//
// Blocks are numbered from 3; block k holds 2^min(k, 15) data bytes followed by 4 link bytes (u32 little-endian)
// that receive the address of block k + 1 when that block is created; the link of the last block is never written.
// So the blocks hold 8, 16, 32, ..., 16,384 and then 32,768 bytes each: a term seen once costs 8 + 4 bytes, while a
// frequent term's list is copied out in few large pieces.
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-stacker/src/memory_arena.hpp"

namespace fendra::stacker {

constexpr std::uint16_t kFirstBlockNum = 3;
constexpr std::uint16_t kMaxBlockNumForSize = 15;  // blocks stop doubling at 32 KiB
constexpr std::size_t kLinkBytes = 4;

[[nodiscard]] constexpr std::uint32_t expull_block_size(std::uint32_t block_num) noexcept {
    return std::uint32_t{1} << (block_num < kMaxBlockNumForSize ? block_num : kMaxBlockNumForSize);
}

struct ExpUnrolledLinkedList {
    Addr head = kNullAddr;             // first block; null while the list is empty
    Addr tail = kNullAddr;             // next byte to write
    std::uint16_t remaining_cap = 0;   // free bytes left in the current block
    std::uint16_t num_blocks = 2;      // number of the current block

    void write(MemoryArena& arena, std::span<const std::uint8_t> bytes) {
        // The common case of the recorders: a few bytes that fit the current block.
        if (bytes.size() <= remaining_cap) [[likely]] {
            arena.write_bytes(tail, bytes);
            tail += static_cast<Addr>(bytes.size());
            remaining_cap = static_cast<std::uint16_t>(remaining_cap - bytes.size());
            return;
        }
        write_slow(arena, bytes);
    }

    // The byte count of a VInt and its bytes at p (the engine's VInt: 7 bits a byte, least significant group
    // first, bit 7 set on the LAST byte).
    [[nodiscard]] static constexpr std::size_t vint_len(std::uint32_t value) noexcept {
        return value < (1u << 7) ? 1 : value < (1u << 14) ? 2 : value < (1u << 21) ? 3 : value < (1u << 28) ? 4 : 5;
    }
    static void put_vint(std::uint8_t* p, std::uint32_t value, std::size_t len) noexcept {
        for (std::size_t i = 0; i + 1 < len; ++i) {
            p[i] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        }
        p[len - 1] = static_cast<std::uint8_t>(value | 0x80);
    }

    void write_u32_vint(MemoryArena& arena, std::uint32_t value) {
        // Almost every VInt fits the current block: its bytes go straight to their place in the arena.
        const std::size_t len = vint_len(value);
        if (len <= remaining_cap) [[likely]] {
            put_vint(arena.data(tail), value, len);
            tail += static_cast<Addr>(len);
            remaining_cap = static_cast<std::uint16_t>(remaining_cap - len);
            return;
        }
        std::uint8_t buffer[5];
        std::size_t n = 0;
        while (value >= 0x80) {
            buffer[n++] = static_cast<std::uint8_t>(value & 0x7F);
            value >>= 7;
        }
        buffer[n++] = static_cast<std::uint8_t>(value | 0x80);
        write(arena, std::span<const std::uint8_t>(buffer, n));
    }

    // Appends the whole content to `out`.
    void read_to_end(const MemoryArena& arena, std::vector<std::uint8_t>& out) const;

private:
    void write_slow(MemoryArena& arena, std::span<const std::uint8_t> bytes);
};

static_assert(sizeof(ExpUnrolledLinkedList) == 12);

// Reads a list's bytes where they lie, block after block, with no copy: what read_to_end gives, one byte at a time.
// The list must not be written while it is read.
class ExpUnrolledLinkedListReader {
public:
    ExpUnrolledLinkedListReader(const ExpUnrolledLinkedList& list, const MemoryArena& arena) noexcept
        : m_arena(&arena), m_last_block(list.num_blocks), m_last_used(expull_block_size(list.num_blocks) -
                                                                      list.remaining_cap) {
        if (list.head == kNullAddr) return;
        m_block = kFirstBlockNum;
        open(list.head);
    }

    // Whether every byte was read; moves on to the next block when the current one is done.
    [[nodiscard]] bool at_end() noexcept {
        if (m_p != m_end) [[likely]] return false;
        return !next_block();
    }
    // The next byte; at_end() must be false.
    [[nodiscard]] std::uint8_t next_byte() noexcept { return *m_p++; }

    // The engine's VInt (7 bits a byte, low group first, bit 7 set on the last byte); a value cut by the end of
    // the list reads as far as it goes.
    [[nodiscard]] std::uint32_t next_vint() noexcept {
        std::uint32_t value = 0;
        unsigned shift = 0;
        while (!at_end()) {
            const std::uint8_t b = *m_p++;
            if (shift < 32) value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            shift += 7;
            if (b & 0x80) break;
        }
        return value;
    }

private:
    void open(Addr addr) noexcept {
        m_p = m_arena->data(addr);
        const std::uint32_t size = m_block == m_last_block ? m_last_used : expull_block_size(m_block);
        m_end = m_p + size;
    }
    bool next_block() noexcept {
        if (m_block == 0 || m_block >= m_last_block) return false;
        // The link bytes stand right behind a full block.
        const std::uint8_t* link = m_end;
        const Addr addr = static_cast<Addr>(link[0]) | (static_cast<Addr>(link[1]) << 8) |
                          (static_cast<Addr>(link[2]) << 16) | (static_cast<Addr>(link[3]) << 24);
        ++m_block;
        open(addr);
        return m_p != m_end;
    }

    const MemoryArena* m_arena;
    const std::uint8_t* m_p = nullptr;
    const std::uint8_t* m_end = nullptr;
    std::uint32_t m_block = 0;  // 0 while the list is empty
    std::uint32_t m_last_block;
    std::uint32_t m_last_used;
};

}  // namespace fendra::stacker
