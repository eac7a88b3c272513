#pragma once
// The index of an opened table (written by sstable_index_builder.hpp): finds the block that holds a key or a term
// ordinal without reading the blocks. Three forms:
//   V3       the transducer from each block's last key (or a greater one) to its number, plus the block address
//            store; what tables of two blocks or more carry
//   V3Empty  a table of at most one block: its only block spans the whole data slice
//   V2       the older index, read only: a run of data blocks whose keys are the blocks' last keys and whose values
//            are their addresses (value.hpp, block addresses)
//
// Block ids count from 0. Lookups that walk the transducer can meet a damaged node; they answer an InvalidData
// error then, not an absent block.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-fst/src/raw/fst.hpp"
#include "fendra-sstable/src/block_addr_store.hpp"
#include "fendra-sstable/src/sstable_index_builder.hpp"
#include "fendra-sstable/src/value.hpp"

namespace fendra::sstable {

// The error every damaged index reports when a table is opened.
[[nodiscard]] IoError sstable_corruption();

// Every block's index key with its block id, in key order, laid flat: what locate_with_key searches, for lookups
// that ask it many times (a binary search over a few thousand keys instead of a transducer walk each time).
struct BlockKeyTable {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> ends;  // key i is bytes[ends[i - 1] .. ends[i])
    std::vector<std::uint64_t> ids;
    bool single_block = false;        // V3Empty: every key goes to block 0

    // The same answer as SSTableIndex::locate_with_key.
    [[nodiscard]] std::optional<std::uint64_t> locate(std::span<const std::uint8_t> key) const;
};

class SSTableIndex {
public:
    // Index bytes without the trailing transducer length, and that length. Any damage: "SSTable corruption".
    [[nodiscard]] static IoResult<SSTableIndex> load_v3(SharedBytes bytes, std::uint64_t fst_len);
    // The older index table. Any damage: "SSTable corruption".
    [[nodiscard]] static IoResult<SSTableIndex> load_v2(SharedBytes bytes);
    // One block covering `data_len` bytes from 0, first ordinal 0.
    [[nodiscard]] static SSTableIndex v3_empty(std::uint64_t data_len);

    // The block's address; none past the last block (V3Empty answers its block for every id).
    [[nodiscard]] std::optional<BlockAddr> get_block(std::uint64_t block_id) const;
    // The first block whose last key (or greater) is at least `key`; none when `key` is above all of them.
    [[nodiscard]] IoResult<std::optional<std::uint64_t>> locate_with_key(std::span<const std::uint8_t> key) const;
    // locate_with_key, then get_block; a located block the store does not hold is damage.
    [[nodiscard]] IoResult<std::optional<BlockAddr>> get_block_with_key(std::span<const std::uint8_t> key) const;
    // The block that holds the ordinal: the last block whose first ordinal is at most it.
    [[nodiscard]] std::uint64_t locate_with_ord(std::uint64_t ordinal) const;

    // The table of every block key; a damaged transducer is an InvalidData error.
    [[nodiscard]] IoResult<BlockKeyTable> block_key_table() const;

    // Number of blocks the index knows (1 for V3Empty).
    [[nodiscard]] std::uint64_t block_count() const noexcept;

private:
    struct V2 {
        std::vector<BlockMeta> blocks;
    };
    struct V3 {
        std::shared_ptr<const fst::Fst> fst;
        BlockAddrStore store;
    };
    struct V3Empty {
        BlockAddr block;
    };

    explicit SSTableIndex(std::variant<V2, V3, V3Empty> form) : m_form(std::move(form)) {}

    std::variant<V2, V3, V3Empty> m_form;
};

}  // namespace fendra::sstable
