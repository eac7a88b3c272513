/*
 * Decodes position streams: a VInt block count, one width byte per block, the packed blocks of 128
 * values, then a VInt tail. parse_stream checks this layout once, and the decoding steps rely on
 * it without checks of their own. The reader keeps one decoded block and an anchor, the byte where
 * a block's packed data starts; reads load the block holding their offset and step from block to
 * block. decode_position_stream unpacks everything in one go instead.
 */
#include "fendra/src/positions/position_reader.hpp"

#include <algorithm>
#include <string>

#include "fendra-bitpacker/src/block_codec.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra {

namespace bp = bitpacker;

namespace {
IoError corrupt(const std::string& what) { return IoError::invalid_data("positions: " + what); }
}  // namespace

namespace {

// Where a stream's parts lie, checked against its bytes.
struct StreamLayout {
    const std::uint8_t* widths;  // one byte per full block
    const std::uint8_t* packed;  // the full blocks, then the tail
    std::uint64_t num_blocks;
    std::size_t packed_len;
    std::size_t tail_start;  // from packed
    std::uint32_t tail_len;
};

IoResult<StreamLayout> parse_stream(std::span<const std::uint8_t> bytes) {
    ByteCursor cursor = bytes;
    const std::uint64_t num_blocks = TRY(vint_deserialize(cursor));
    // Each block needs a width byte, so a larger count cannot be true; this also keeps the width
    // loop below inside the bytes.
    if (num_blocks > cursor.size())
        return std::unexpected(corrupt(std::to_string(num_blocks) + " block widths in " +
                                       std::to_string(cursor.size()) + " bytes"));
    StreamLayout layout{};
    layout.widths = cursor.data();
    layout.num_blocks = num_blocks;
    std::uint64_t packed = 0;
    for (std::uint64_t b = 0; b < num_blocks; ++b) {
        if (layout.widths[b] > 32) return std::unexpected(corrupt("block " + std::to_string(b) + " width above 32"));
        // 128 values of w bits take 16 × w bytes: width 5 gives 80, width 0 gives none.
        packed += 16u * layout.widths[b];
    }
    cursor = cursor.subspan(num_blocks);
    if (packed > cursor.size())
        return std::unexpected(corrupt("blocks of " + std::to_string(packed) + " bytes in " +
                                       std::to_string(cursor.size())));
    layout.packed = cursor.data();
    layout.packed_len = cursor.size();
    layout.tail_start = packed;
    // The tail: up to 127 VInts running exactly to the end.
    std::uint32_t tail = 0;
    std::size_t len = 0;
    for (std::size_t i = packed; i < cursor.size(); ++i) {
        ++len;
        // The high bit marks a value's last byte, low 7-bit group first: 300 is 0x2C 0x82. Five
        // bytes without the mark are refused, which keeps the shift in decode_tail_values at 28 or
        // less.
        if (cursor[i] & 0x80) {
            ++tail;
            len = 0;
        } else if (len == kVIntU32MaxLen) {
            return std::unexpected(corrupt("tail value longer than 5 bytes"));
        }
    }
    if (len != 0) return std::unexpected(corrupt("tail value truncated"));
    // 128 values would have made a full block, and the tail must fit in the 128-entry m_block.
    if (tail >= 128) return std::unexpected(corrupt("tail of " + std::to_string(tail) + " values"));
    layout.tail_len = tail;
    return layout;
}

// The tail's VInts (checked by parse_stream) into out.
void decode_tail_values(const std::uint8_t* p, std::uint32_t n, std::uint32_t* out) noexcept {
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t value = 0;
        unsigned shift = 0;
        for (;;) {
            const std::uint8_t b = *p++;
            value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            shift += 7;
            if (b & 0x80) break;
        }
        out[i] = value;
    }
}

}  // namespace

IoResult<PositionReader> PositionReader::open(SharedBytes bytes) {
    const StreamLayout layout = TRY(parse_stream(bytes.as_span()));
    PositionReader reader;
    reader.m_widths = layout.widths;
    reader.m_num_blocks = layout.num_blocks;
    reader.m_packed = layout.packed;
    reader.m_packed_len = layout.packed_len;
    reader.m_tail_start = layout.tail_start;
    reader.m_tail_len = layout.tail_len;
    reader.m_num_values = layout.num_blocks * 128 + layout.tail_len;
    // The pointers set above lead into these bytes, so the reader has to hold them as long as it
    // lives.
    reader.m_bytes = std::move(bytes);
    return reader;
}

IoResult<std::uint64_t> position_stream_len(std::span<const std::uint8_t> bytes) {
    const StreamLayout layout = TRY(parse_stream(bytes));
    return layout.num_blocks * 128 + layout.tail_len;
}

IoResult<std::uint64_t> decode_position_stream(std::span<const std::uint8_t> bytes, std::vector<std::uint32_t>& values) {
    const StreamLayout layout = TRY(parse_stream(bytes));
    const std::uint64_t n = layout.num_blocks * 128 + layout.tail_len;
    if (values.size() < n) values.resize(n);
    std::size_t at = 0;
    for (std::uint64_t b = 0; b < layout.num_blocks; ++b) {
        // Delta::None with base 0 yields the stored values themselves, not sums.
        bp::detail::block_decode_fastest(bp::Delta::None, layout.packed + at, 0, layout.widths[b], values.data() + b * 128);
        at += 16u * layout.widths[b];
    }
    decode_tail_values(layout.packed + layout.tail_start, layout.tail_len, values.data() + layout.num_blocks * 128);
    return n;
}

void PositionReader::move_anchor_to(std::uint64_t block) noexcept {
    // Blocks past the end share the anchor just behind the last full block, so no width is read
    // beyond the array.
    block = std::min(block, m_num_blocks);
    // Block starts are not stored, just widths, so going back means adding them up again from
    // block 0.
    if (block < m_anchor_block) {
        m_anchor_block = 0;
        m_anchor_byte = 0;
    }
    // With widths 3 and 5, moving from block 0 to block 2 adds 48 + 80 and leaves the anchor at
    // byte 128.
    for (; m_anchor_block < block; ++m_anchor_block) m_anchor_byte += 16u * m_widths[m_anchor_block];
}

void PositionReader::decode_block(std::uint64_t block, Form form) noexcept {
    // A block of sums goes on from the one decoded just before it (see Form).
    std::uint32_t base = 0;
    // If block 0's sums ended at 900, block 1 goes on from 900, and one add corrects both runs of
    // a document that straddles them. This test must come before m_block and m_block_offset are
    // overwritten.
    if (form == Form::Sums && m_form == Form::Sums && m_block_offset != kNoBlock && block * 128 == m_block_offset + 128)
        base = m_block[127];
    move_anchor_to(block);
    if (block < m_num_blocks) {
        // Delta::Sorted makes the codec return running sums that start from base; for plain values
        // base is 0.
        bp::detail::block_decode_fastest(form == Form::Sums ? bp::Delta::Sorted : bp::Delta::None,
                                         m_packed + m_anchor_byte, base, m_widths[block], m_block.data());
    } else {
        // The tail, then values past the stream's end, which read as 0 (so their sums stay where the tail ended).
        m_block.fill(0);
        if (block == m_num_blocks) decode_tail_values(m_packed + m_tail_start, m_tail_len, m_block.data());
        if (form == Form::Sums) {
            std::uint32_t sum = base;
            for (std::uint32_t& v : m_block) v = sum += v;
        }
    }
    m_form = form;
    // visit_sums subtracts this when a document starts at index 0, where the block has no earlier
    // sum to use.
    m_block_base = base;
    m_block_offset = block * 128;
}

// Offset 120 with length 20 gives two runs: 8 values from index 120 of block 0, then 12 from the
// start of block 1. The break in the middle avoids decoding a following block that nobody asked
// for.
template <typename Take>
void PositionReader::for_runs(std::uint64_t offset, std::size_t len, Take take) noexcept {
    std::size_t in_block = load_block_of(offset, Form::Values);
    std::size_t done = 0;
    while (done < len) {
        const std::size_t n = std::min(len - done, 128 - in_block);
        take(m_block.data() + in_block, n, done);
        done += n;
        if (done == len) break;
        decode_block(m_block_offset / 128 + 1, Form::Values);
        in_block = 0;
    }
}

void PositionReader::read(std::uint64_t offset, std::span<std::uint32_t> out) noexcept {
    for_runs(offset, out.size(), [&](const std::uint32_t* values, std::size_t n, std::size_t at) {
        std::copy_n(values, n, out.begin() + static_cast<std::ptrdiff_t>(at));
    });
}

// Copies the runs of visit_sums, applying each run's correction. With stored values 4, 2, 3 at the
// start of a series, reading two from offset 1 with base 10 sees sums 6 and 9 and add 10 - 4 = 6,
// giving 12 and 15.
void PositionReader::read_sums(std::uint64_t offset, std::uint32_t base, std::span<std::uint32_t> out) noexcept {
    std::uint32_t* to = out.data();
    visit_sums(offset, out.size(), base, [&](const std::uint32_t* sums, std::size_t n, std::uint32_t add) {
        for (std::size_t i = 0; i < n; ++i) to[i] = sums[i] + add;
        to += n;
    });
}

}  // namespace fendra
