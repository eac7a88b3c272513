#pragma once
// The index of a table as it is written: one entry per data block, serialized after the table's end marker.
//
// Index bytes (only for tables of two blocks or more; nothing at all otherwise):
//   transducer   an Fst image mapping each block's shortened last key to the block's number (0, 1, ...); its
//                length L is written by the table writer in the u64 that follows the index
//   store        the block address store (block_addr_store.hpp): each block's byte range and first ordinal
//
// A block's key in the transducer is `last_key_or_greater`: at least the block's last key and below the next
// block's first key, shortened where a shorter such key exists, so the transducer stays small. Looking a key up is
// then "the first block whose key is at least it".
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-sstable/src/sink.hpp"
#include "fendra-sstable/src/value.hpp"

namespace fendra::sstable {

struct BlockMeta {
    std::vector<std::uint8_t> last_key_or_greater;
    BlockAddr block_addr;
    friend bool operator==(const BlockMeta&, const BlockMeta&) = default;
};

// Shortens `left` (a block's last key) given `right` (the next block's first key) as far as it can while it stays
// at least the old `left` and below `right`: the first byte after the common prefix's next byte that is not 0xFF
// is incremented and the key cut after it. Stops the process with "assertion failed: &left[..] < right" unless
// left < right.
void shorten_last_key(std::vector<std::uint8_t>& left, std::span<const std::uint8_t> right);

class SSTableIndexBuilder {
public:
    void add_block(std::span<const std::uint8_t> last_key, ByteRange range, std::uint64_t first_ordinal);
    // Shortens the last block's key given the first key of the next block; nothing when there is no block yet.
    void shorten_last_key(std::span<const std::uint8_t> next_key);

    // Writes the index; returns L, the transducer's length (0, and nothing written, for at most one block).
    // Transducer errors become IoErrors: a sink error passes through, any other one is of kind Other.
    [[nodiscard]] IoResult<std::uint64_t> serialize(CountingWriter& out) const;

    [[nodiscard]] const std::vector<BlockMeta>& blocks() const noexcept { return m_blocks; }

private:
    std::vector<BlockMeta> m_blocks;
};

}  // namespace fendra::sstable
