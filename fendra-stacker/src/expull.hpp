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

    // The engine's VInt (7 bits a byte, least significant group first, bit 7 set on the LAST byte).
    void write_u32_vint(MemoryArena& arena, std::uint32_t value) {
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

}  // namespace fendra::stacker
