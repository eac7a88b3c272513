/*
 * Encodes and decodes the value part of a block as LEB128 numbers, storing differences instead of
 * absolute offsets. Readers rebuild the offsets by running sums, checking counts before reserving
 * memory and each addition for overflow. Both loaders clear the previous block's values first and
 * return how many bytes they consumed.
 */
#include "fendra-sstable/src/value.hpp"

#include <string>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra::sstable {
namespace {

IoResult<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b, const char* what) {
    if (b > UINT64_MAX - a) return std::unexpected(IoError::invalid_data(std::string(what) + ": offset overflows"));
    return a + b;
}

// Every LEB128 takes at least one byte, so a count above the bytes left cannot be real.
IoResult<void> check_count(std::uint64_t count, std::size_t per_item, const ByteCursor& cursor, const char* what) {
    // Dividing avoids the overflow that count * per_item could hit. This is a loose cap on the
    // reservation, not an exact test: 10 bytes left at two per item lets counts up to 6 through.
    if (count > cursor.size() / per_item + 1)
        return std::unexpected(IoError::invalid_data(std::string(what) + ": count " + std::to_string(count) +
                                                     " exceeds the block"));
    return {};
}

}  // namespace

void RangeValueWriter::write(const ByteRange& value) {
    if (m_boundaries.empty()) {
        m_boundaries.push_back(value.start);
    } else {
        // Neighbours share a boundary, so n ranges need n + 1 numbers; a gap between two ranges
        // could not be represented.
        FENDRA_CHECK(m_boundaries.back() == value.start,
                     "assertion failed: `(left == right)`: range values of a block must be contiguous");
    }
    m_boundaries.push_back(value.end);
}

void RangeValueWriter::serialize_block(std::vector<std::uint8_t>& out) const {
    // The count is of boundaries, not ranges. Ranges 5..9 and 9..12 are written as 3, 5, 4, 3.
    leb128_serialize_into_vec(m_boundaries.size(), out);
    std::uint64_t previous = 0;
    for (std::uint64_t b : m_boundaries) {
        leb128_serialize_into_vec(b - previous, out);
        previous = b;
    }
}

IoResult<std::size_t> RangeValueReader::load(std::span<const std::uint8_t> block) {
    constexpr const char* kWhat = "sstable range values";
    ByteCursor cursor = block;
    m_ranges.clear();
    const std::uint64_t count = TRY(leb128_deserialize_u64(cursor));
    // A block without values holds just the count 0, with no first boundary to read.
    if (count > 0) {
        TRY(check_count(count, 1, cursor, kWhat));
        std::uint64_t start = TRY(leb128_deserialize_u64(cursor));
        m_ranges.reserve(count - 1);
        for (std::uint64_t i = 1; i < count; ++i) {
            const std::uint64_t next = TRY(checked_add(start, TRY(leb128_deserialize_u64(cursor)), kWhat));
            m_ranges.push_back({start, next});
            start = next;
        }
    }
    return block.size() - cursor.size();
}

IoResult<std::size_t> BlockAddrValueReader::load(std::span<const std::uint8_t> block) {
    constexpr const char* kWhat = "sstable block addresses";
    ByteCursor cursor = block;
    m_addrs.clear();
    const std::uint64_t count = TRY(leb128_deserialize_u64(cursor));
    std::uint64_t start = 0;
    if (!cursor.empty()) start = TRY(leb128_deserialize_u64(cursor));
    TRY(check_count(count, 2, cursor, kWhat));
    m_addrs.reserve(count);
    std::uint64_t ordinal = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t len = TRY(leb128_deserialize_u64(cursor));
        const std::uint64_t delta = TRY(leb128_deserialize_u64(cursor));
        // Ordinals accumulate from 0 while offsets accumulate from start. With start 100, the
        // pairs (50, 0) and (30, 7) give 100..150 at ordinal 0 and 150..180 at ordinal 7.
        ordinal = TRY(checked_add(ordinal, delta, kWhat));
        const std::uint64_t end = TRY(checked_add(start, len, kWhat));
        m_addrs.push_back({{start, end}, ordinal});
        start = end;
    }
    return block.size() - cursor.size();
}

}  // namespace fendra::sstable
