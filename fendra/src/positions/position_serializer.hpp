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
//
// Since the widths come first, a term's encoded blocks are held until the term closes: a term of millions of
// positions holds megabytes, and the largest term grows with the segment (a merge of many documents). A writer
// that can go through a term's deltas twice works the widths out first (PositionBlockWidths) and opens the term with
// them: the header is written at once and each full block as soon as it fills. The bytes are the same.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/mapped_allocator.hpp"
#include "fendra/src/directory/writer.hpp"

namespace fendra {

// The widths a term's full blocks get from its deltas, cut into blocks as the serializer cuts them.
class PositionBlockWidths {
public:
    void add(std::span<const std::uint32_t> deltas);
    [[nodiscard]] const std::vector<std::uint8_t>& widths() const noexcept { return m_widths; }

private:
    std::array<std::uint32_t, 128> m_block{};
    std::size_t m_block_len = 0;
    std::vector<std::uint8_t> m_widths;
};

class PositionSerializer {
public:
    // Borrows the writer of the field's section; written_bytes() counts from here.
    explicit PositionSerializer(directory::ByteCountingWriter& out);

    // Before the term's first deltas: the widths of all its full blocks (PositionBlockWidths over the same deltas).
    // Writes the header; then every full block goes out as it fills. A block of another width than announced, or
    // another number of them, is a fault.
    [[nodiscard]] IoResult<void> open_term_with_widths(std::span<const std::uint8_t> widths);
    void write_positions_delta(std::span<const std::uint32_t> deltas);
    [[nodiscard]] IoResult<void> close_term();
    // A whole term's stream as another segment stored it (a merge's term of one input: its deltas do not depend
    // on doc ids), in place of write_positions_delta and close_term. Nothing of a term may be pending.
    [[nodiscard]] IoResult<void> write_stored_term(std::span<const std::uint8_t> stream);
    [[nodiscard]] IoResult<void> close();

    [[nodiscard]] std::uint64_t written_bytes() const noexcept { return m_out->written_bytes() - m_start; }

private:
    void flush_block();

    directory::ByteCountingWriter* m_out;
    std::uint64_t m_start;
    std::array<std::uint32_t, 128> m_block{};
    std::size_t m_block_len = 0;
    MappedVector<std::uint8_t> m_positions_buffer;  // up to a megabyte for a common term (mapped_allocator.hpp)
    std::vector<std::uint8_t> m_bit_widths;
    std::vector<std::uint8_t> m_header;
    // A term opened with its widths: the blocks written so far, and the first write error (the blocks are written
    // from write_positions_delta, which answers nothing; close_term returns it).
    bool m_streaming = false;
    std::size_t m_blocks_written = 0;
    std::optional<IoError> m_error;
};

}  // namespace fendra
