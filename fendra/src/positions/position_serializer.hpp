#pragma once
// PositionSerializer writes the token positions of one field's terms into the field's section of the `.pos` file.
//
// Positions of one term (the positions range of its TermInfo, an offset from the start of the field's section; the
// section has no header):
//   B          VInt           number of full blocks
//   widths     B × u8         bit width of each full block, in block order
//   blocks     B × 16·w bytes 128 values each, plain bit-packed by the shared block codec (fendra-bitpacker)
//   tail       VInt each      the remaining 0..127 values
// The values are the recorders' position deltas, document after document (each document's first position, then the
// gaps to the next ones): one stream over the whole term, cut into blocks of 128 regardless of document boundaries.
// A reader finds a document's positions by summing the term frequencies before it (the skip entries carry the sum
// per block). The widths sit ahead of the packed data so that n blocks are skipped by summing 16 × width.
// Every term of a positions field has a range of at least one byte (B = 0 is 0x80).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra/src/directory/writer.hpp"

namespace fendra {

class PositionSerializer {
public:
    // Borrows the writer of the field's section; written_bytes() counts from here.
    explicit PositionSerializer(directory::ByteCountingWriter& out);

    void write_positions_delta(std::span<const std::uint32_t> deltas);
    [[nodiscard]] IoResult<void> close_term();
    [[nodiscard]] IoResult<void> close();

    [[nodiscard]] std::uint64_t written_bytes() const noexcept { return m_out->written_bytes() - m_start; }

private:
    void flush_block();

    directory::ByteCountingWriter* m_out;
    std::uint64_t m_start;
    std::array<std::uint32_t, 128> m_block{};
    std::size_t m_block_len = 0;
    std::vector<std::uint8_t> m_positions_buffer;
    std::vector<std::uint8_t> m_bit_widths;
    std::vector<std::uint8_t> m_header;
};

}  // namespace fendra
