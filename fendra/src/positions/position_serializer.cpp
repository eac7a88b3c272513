/*
 * Writes each term's positions as a block count, the block widths, the packed blocks and a VInt
 * tail. Deltas collect in m_block, and flush_block packs it whenever it reaches 128 values.
 * Without announced widths, the packed blocks wait in m_positions_buffer until close_term can
 * write the count and widths ahead of them. With open_term_with_widths, that header goes out first
 * and each full block follows at once, so just the tail is buffered.
 */
#include "fendra/src/positions/position_serializer.hpp"

#include <algorithm>
#include <utility>

#include "fendra-bitpacker/src/block_codec.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra {

namespace bp = bitpacker;

PositionSerializer::PositionSerializer(directory::ByteCountingWriter& out)
    : m_out(&out), m_start(out.written_bytes()) {
    m_positions_buffer.reserve(128000);
}

namespace {

// Appends deltas to a block of up to 128 values, calling full() each time it fills (full() empties it): the one
// cut into blocks that both the serializer and PositionBlockWidths make.
template <typename Full>
void cut_into_blocks(std::span<const std::uint32_t> deltas, std::array<std::uint32_t, 128>& block, std::size_t& len,
                     Full full) {
    while (!deltas.empty()) {
        // With 100 values waiting and 60 deltas given, 28 complete the block, full() empties it,
        // and the other 32 start the next.
        const std::size_t n = std::min(deltas.size(), bp::kBlockLen - len);
        std::copy_n(deltas.begin(), n, block.begin() + len);
        len += n;
        deltas = deltas.subspan(n);
        // full() must set len back to 0; otherwise n would be 0 from then on and the loop would
        // not end.
        if (len == bp::kBlockLen) full();
    }
}

}  // namespace

void PositionSerializer::write_positions_delta(std::span<const std::uint32_t> deltas) {
    cut_into_blocks(deltas, m_block, m_block_len, [&] { flush_block(); });
}

void PositionBlockWidths::add(std::span<const std::uint32_t> deltas) {
    cut_into_blocks(deltas, m_block, m_block_len, [&] {
        // The same width function as in flush_block, so widths gathered from the same deltas pass
        // its check. Values left in an unfilled block get no width, as they become the tail.
        m_widths.push_back(bp::block_num_bits(bp::BlockIn(m_block)));
        m_block_len = 0;
    });
}

IoResult<void> PositionSerializer::open_term_with_widths(std::span<const std::uint8_t> widths) {
    FENDRA_CHECK(m_block_len == 0 && m_bit_widths.empty() && m_positions_buffer.empty() && !m_streaming,
                 "assertion failed: the term's widths come before its first position");
    m_header.clear();
    vint_serialize_into_vec(widths.size(), m_header);
    TRY(m_out->write_all(m_header));
    TRY(m_out->write_all(widths));
    m_bit_widths.assign(widths.begin(), widths.end());
    m_streaming = true;
    m_blocks_written = 0;
    return {};
}

void PositionSerializer::flush_block() {
    if (m_block_len == 0) return;
    if (m_block_len == bp::kBlockLen) {
        const bp::BlockIn block(m_block);
        const std::uint8_t width = bp::block_num_bits(block);
        if (m_streaming) {
            // The header with these widths is already written, and a reader finds blocks by
            // summing them, so a differing width would misplace what follows.
            FENDRA_CHECK(m_blocks_written < m_bit_widths.size() && m_bit_widths[m_blocks_written] == width,
                         "assertion failed: a block of the width announced for it");
            ++m_blocks_written;
            std::array<std::uint8_t, bp::kMaxBlockBytes> packed;
            const std::size_t len = bp::block_compress(block, width, packed);
            // This method returns no result, so the first write error is kept for close_term and
            // later blocks of the term are not written.
            if (!m_error) {
                if (auto written = m_out->write_all(std::span(packed).first(len)); !written)
                    m_error = std::move(written).error();
            }
            m_block_len = 0;
            return;
        }
        const std::size_t at = m_positions_buffer.size();
        m_positions_buffer.resize(at + bp::block_bytes(width));
        bp::block_compress(block, width, std::span(m_positions_buffer).subspan(at));
        m_bit_widths.push_back(width);
    } else {
        // Reached from close_term, since cut_into_blocks flushes at exactly 128: the last 1 to 127
        // values become the tail, in streaming mode too.
        for (std::size_t i = 0; i < m_block_len; ++i) vint_serialize_into_vec(m_block[i], m_positions_buffer);
    }
    m_block_len = 0;
}

IoResult<void> PositionSerializer::close_term() {
    flush_block();
    if (m_streaming) {
        FENDRA_CHECK(m_blocks_written == m_bit_widths.size(), "assertion failed: as many blocks as widths announced");
        m_streaming = false;
        m_bit_widths.clear();
        // Taking the error out resets it, so the next term does not inherit this one's failure.
        std::optional<IoError> error = std::exchange(m_error, std::nullopt);
        if (error) {
            m_positions_buffer.clear();
            return std::unexpected(std::move(*error));
        }
        // In streaming mode the buffer holds nothing but the tail, which belongs right after the
        // last block.
        TRY(m_out->write_all(m_positions_buffer));
        m_positions_buffer.clear();
        return {};
    }
    m_header.clear();
    vint_serialize_into_vec(m_bit_widths.size(), m_header);
    TRY(m_out->write_all(m_header));
    TRY(m_out->write_all(m_bit_widths));
    TRY(m_out->write_all(m_positions_buffer));
    m_bit_widths.clear();
    m_positions_buffer.clear();
    return {};
}

IoResult<void> PositionSerializer::write_stored_term(std::span<const std::uint8_t> stream) {
    // The stream brings its own header, so it must not land in the middle of a term that is still
    // being built.
    FENDRA_CHECK(m_block_len == 0 && m_bit_widths.empty() && m_positions_buffer.empty() && !m_streaming,
                 "assertion failed: a stored stream replaces a whole term");
    return m_out->write_all(stream);
}

IoResult<void> PositionSerializer::close() { return m_out->flush(); }

}  // namespace fendra
