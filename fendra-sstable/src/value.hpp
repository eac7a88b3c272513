#pragma once
// Values sections of table blocks, written before the keys section of each block (LEB128 throughout).
//
// Range values (the column directory): the block's ranges are contiguous, so they are stored as boundaries:
//   count      LEB128  number of boundaries = keys + 1
//   first      LEB128  the first boundary, absolute
//   deltas     LEB128  each later boundary minus the previous one (count - 1 of them)
// Key i's value is boundary i .. boundary i + 1.
//
// No values (dictionary-encoded columns): an empty section.
//
// Block addresses (read only; the index table of older files):
//   count      LEB128  number of blocks
//   start      LEB128  start of the first block (absent when the section ends after count)
//   per block  LEB128 length, LEB128 first-ordinal difference from the previous block (the first from 0)
//
// Readers are bounded: a count larger than the bytes could hold, a sum that overflows 64 bits or a section that
// ends early is an InvalidData error, never a large reservation.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"

namespace fendra::sstable {

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct BlockAddr {
    ByteRange range;
    std::uint64_t first_ordinal = 0;
    friend bool operator==(const BlockAddr&, const BlockAddr&) = default;
};

// Tables without values take this as their value type.
struct NoValue {
    friend bool operator==(const NoValue&, const NoValue&) = default;
};

class RangeValueWriter {
public:
    using Value = ByteRange;
    // Ranges of one block must touch: a range that does not start where the previous ended stops the process.
    void write(const ByteRange& value);
    void serialize_block(std::vector<std::uint8_t>& out) const;
    void clear() noexcept { m_boundaries.clear(); }

private:
    std::vector<std::uint64_t> m_boundaries;
};

class VoidValueWriter {
public:
    using Value = NoValue;
    void write(const NoValue&) noexcept {}
    void serialize_block(std::vector<std::uint8_t>&) const noexcept {}
    void clear() noexcept {}
};

class RangeValueReader {
public:
    using Value = ByteRange;
    // Reads the section at the start of `block` and returns the bytes it used.
    [[nodiscard]] IoResult<std::size_t> load(std::span<const std::uint8_t> block);
    [[nodiscard]] std::size_t len() const noexcept { return m_ranges.size(); }
    [[nodiscard]] const ByteRange& value(std::size_t index) const noexcept { return m_ranges[index]; }

private:
    std::vector<ByteRange> m_ranges;
};

class VoidValueReader {
public:
    using Value = NoValue;
    [[nodiscard]] IoResult<std::size_t> load(std::span<const std::uint8_t>) noexcept { return 0; }
    // Every key has the (empty) value.
    [[nodiscard]] std::size_t len() const noexcept { return SIZE_MAX; }
    [[nodiscard]] NoValue value(std::size_t) const noexcept { return {}; }
};

class BlockAddrValueReader {
public:
    using Value = BlockAddr;
    [[nodiscard]] IoResult<std::size_t> load(std::span<const std::uint8_t> block);
    [[nodiscard]] std::size_t len() const noexcept { return m_addrs.size(); }
    [[nodiscard]] const BlockAddr& value(std::size_t index) const noexcept { return m_addrs[index]; }

private:
    std::vector<BlockAddr> m_addrs;
};

}  // namespace fendra::sstable
