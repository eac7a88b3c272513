#pragma once
// The block address store of a table's index: each block's byte range and first term ordinal, packed 128 blocks to
// a group as a fitted straight line plus small bit-packed corrections.
//
// Store bytes:
//   meta length  u64 LE  M, the length of the meta area (a multiple of kGroupMetaLen)
//   meta area    M bytes: one group meta per group of up to kGroupLen blocks
//   packed area  the groups' bit strings, group after group, each ending on a byte boundary
//
// Group meta, kGroupMetaLen = 8 + 8 + 8 + 4 + 4 + 1 + 1 + 2 = 36 bytes, little-endian:
//   offset           u64  start of the group's bits inside the packed area
//   ref start        u64  start offset of the group's first block
//   ref ordinal      u64  first ordinal of the group's first block
//   range slope      u32
//   ordinal slope    u32
//   ordinal width    u8
//   range width      u8
//   count - 1        u16  blocks in the group minus one (0..127)
//
// Packed bits of a group of k blocks, values relative to its first block (start s0, ordinal o0): for i = 1..k-1 the
// start correction of block i (range width bits) then its ordinal correction (ordinal width bits); then the end
// correction of the last block (range width bits). A correction is value - slope * i + 2^(width - 1): the extra bit
// of width lets a value lie below the line. Consecutive blocks touch, so block i's end is block i + 1's start and
// only the last block's end is stored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"
#include "fendra-sstable/src/value.hpp"

namespace fendra::sstable {

constexpr std::size_t kGroupLen = 128;
constexpr std::size_t kGroupMetaLen = 8 + 8 + 8 + 4 + 4 + 1 + 1 + 2;

struct GroupMeta {
    std::uint64_t offset = 0;
    std::uint64_t ref_start = 0;
    std::uint64_t ref_ordinal = 0;
    std::uint32_t range_slope = 0;
    std::uint32_t ordinal_slope = 0;
    std::uint8_t ordinal_width = 0;
    std::uint8_t range_width = 0;
    std::uint16_t count_minus_one = 0;

    void encode(std::vector<std::uint8_t>& out) const;
    [[nodiscard]] static GroupMeta decode(const std::uint8_t* bytes) noexcept;
    friend bool operator==(const GroupMeta&, const GroupMeta&) = default;
};

struct FittedLine {
    std::uint32_t slope = 0;
    std::uint8_t width = 0;
    friend bool operator==(const FittedLine&, const FittedLine&) = default;
};

// The line through the origin that keeps the points (index >= 1, value) closest, and the width their corrections
// need. The slope is the rounded mean of the smallest and the largest per-point slope.
[[nodiscard]] FittedLine find_best_slope(std::span<const std::pair<std::uint64_t, std::uint64_t>> points);

class BlockAddrStoreWriter {
public:
    BlockAddrStoreWriter() { m_pending.reserve(kGroupLen); }

    // Blocks in order; a group is encoded as soon as kGroupLen are pending.
    void write(const BlockAddr& addr);
    // Encodes the pending blocks as one group (nothing when none are pending).
    void flush_group();
    // Appends M, the meta area and the packed area.
    void serialize(std::vector<std::uint8_t>& out);

private:
    std::vector<BlockAddr> m_pending;
    std::vector<std::uint8_t> m_meta;
    std::vector<std::uint8_t> m_packed;
};

// Reads a store in place. open() checks every group meta once, so lookups never meet an unreadable width or bits
// outside the packed area; the arithmetic of a forged store may still give ranges outside the table, which readers
// cut with checked slices.
class BlockAddrStore {
public:
    [[nodiscard]] static IoResult<BlockAddrStore> open(SharedBytes bytes);

    [[nodiscard]] std::uint64_t block_count() const noexcept { return m_block_count; }
    // The block's address; none past the last block.
    [[nodiscard]] std::optional<BlockAddr> get(std::uint64_t block_id) const;
    // The last block whose first ordinal is at most `ordinal` (block 0 for a store whose first ordinal is above it).
    [[nodiscard]] std::uint64_t binary_search_ord(std::uint64_t ordinal) const;

private:
    [[nodiscard]] std::size_t group_count() const noexcept { return m_meta.len() / kGroupMetaLen; }
    [[nodiscard]] GroupMeta group(std::size_t g) const noexcept {
        return GroupMeta::decode(m_meta.data() + g * kGroupMetaLen);
    }
    // The first ordinal of block `inner` >= 1 of a group, relative to the group's reference ordinal.
    [[nodiscard]] std::uint64_t relative_ordinal(const GroupMeta& meta, std::uint64_t inner) const;

    SharedBytes m_meta;
    SharedBytes m_packed;
    std::uint64_t m_block_count = 0;
};

}  // namespace fendra::sstable
