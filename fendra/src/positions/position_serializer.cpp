#include "fendra/src/positions/position_serializer.hpp"

#include <algorithm>

#include "fendra-bitpacker/src/block_codec.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra {

namespace bp = bitpacker;

PositionSerializer::PositionSerializer(directory::ByteCountingWriter& out)
    : m_out(&out), m_start(out.written_bytes()) {
    m_positions_buffer.reserve(128000);
}

void PositionSerializer::write_positions_delta(std::span<const std::uint32_t> deltas) {
    while (!deltas.empty()) {
        const std::size_t n = std::min(deltas.size(), bp::kBlockLen - m_block_len);
        std::copy_n(deltas.begin(), n, m_block.begin() + m_block_len);
        m_block_len += n;
        deltas = deltas.subspan(n);
        if (m_block_len == bp::kBlockLen) flush_block();
    }
}

void PositionSerializer::flush_block() {
    if (m_block_len == 0) return;
    if (m_block_len == bp::kBlockLen) {
        const bp::BlockIn block(m_block);
        const std::uint8_t width = bp::block_num_bits(block);
        const std::size_t at = m_positions_buffer.size();
        m_positions_buffer.resize(at + bp::block_bytes(width));
        bp::block_compress(block, width, std::span(m_positions_buffer).subspan(at));
        m_bit_widths.push_back(width);
    } else {
        for (std::size_t i = 0; i < m_block_len; ++i) vint_serialize_into_vec(m_block[i], m_positions_buffer);
    }
    m_block_len = 0;
}

IoResult<void> PositionSerializer::close_term() {
    flush_block();
    m_header.clear();
    vint_serialize_into_vec(m_bit_widths.size(), m_header);
    TRY(m_out->write_all(m_header));
    TRY(m_out->write_all(m_bit_widths));
    TRY(m_out->write_all(m_positions_buffer));
    m_bit_widths.clear();
    m_positions_buffer.clear();
    return {};
}

IoResult<void> PositionSerializer::close() { return m_out->flush(); }

}  // namespace fendra
