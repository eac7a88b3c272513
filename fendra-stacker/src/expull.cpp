/*
 * Appends bytes across a chain of arena blocks and copies them back in order. Writing fills the
 * current block before it opens the next, so every block but the last is full. Reading relies on
 * that: it derives each length from the block number and needs `remaining_cap` only for the last
 * block.
 */
#include "fendra-stacker/src/expull.hpp"

#include <algorithm>

#include "fendra-common/src/fatal.hpp"

namespace fendra::stacker {

void ExpUnrolledLinkedList::write_slow(MemoryArena& arena, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // A full block gets its successor only when more bytes arrive, so a list may rest with
        // `remaining_cap` 0.
        if (remaining_cap == 0) {
            // 65,535 blocks are 2 GiB of one list: more than a segment writer's memory budget lets it grow to.
            FENDRA_CHECK(num_blocks < 0xFFFF, "assertion failed: num_blocks < u16::MAX");
            num_blocks += 1;
            const std::uint32_t size = expull_block_size(num_blocks);
            const Addr addr = arena.allocate_space(size + kLinkBytes);
            if (head == kNullAddr) {
                head = addr;
            } else {
                // `tail` stands just behind the full block: on its link bytes.
                const std::uint8_t link[4] = {static_cast<std::uint8_t>(addr), static_cast<std::uint8_t>(addr >> 8),
                                              static_cast<std::uint8_t>(addr >> 16),
                                              static_cast<std::uint8_t>(addr >> 24)};
                arena.write_bytes(tail, link);
            }
            tail = addr;
            remaining_cap = static_cast<std::uint16_t>(size);
        }
        // With 20 bytes for an empty list, 8 fill block 3 and 12 go to block 4, leaving
        // `remaining_cap` 4.
        const std::size_t n = std::min<std::size_t>(remaining_cap, bytes.size());
        arena.write_bytes(tail, bytes.first(n));
        tail += static_cast<Addr>(n);
        remaining_cap = static_cast<std::uint16_t>(remaining_cap - n);
        bytes = bytes.subspan(n);
    }
}

void ExpUnrolledLinkedList::read_to_end(const MemoryArena& arena, std::vector<std::uint8_t>& out) const {
    // An empty list has no block to read, and `num_blocks` is still 2, below the first block's
    // number.
    if (head == kNullAddr) return;
    Addr addr = head;
    for (std::uint32_t k = kFirstBlockNum; k < num_blocks; ++k) {
        const std::uint32_t size = expull_block_size(k);
        const std::uint8_t* block = arena.data(addr);
        out.insert(out.end(), block, block + size);
        const std::uint8_t* link = block + size;
        addr = static_cast<Addr>(link[0]) | (static_cast<Addr>(link[1]) << 8) | (static_cast<Addr>(link[2]) << 16) |
               (static_cast<Addr>(link[3]) << 24);
    }
    // After those 20 bytes, block 4 has size 16 and 4 free, so 12 are copied.
    const std::uint32_t used = expull_block_size(num_blocks) - remaining_cap;
    const std::uint8_t* block = arena.data(addr);
    out.insert(out.end(), block, block + used);
}

}  // namespace fendra::stacker
