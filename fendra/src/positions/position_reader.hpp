#pragma once
// PositionReader reads one term's position stream (position_serializer.hpp writes it) by absolute offset: the
// offset of a document's first position is the sum of the term frequencies before it. Increasing offsets move an
// anchor forward, skipping whole blocks by their width byte alone (16 × width bytes each) without decoding them;
// a smaller offset than the anchor starts over from the first block. A read inside the decoded block decodes
// nothing.
//
// Opening checks the block count, every width and the packed and tail bytes against the term's bytes, and counts
// the stream's values, so reads never leave the bytes; values asked for past the stream's end read as 0.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra {

class PositionReader {
public:
    [[nodiscard]] static IoResult<PositionReader> open(SharedBytes bytes);

    // Fills `out` with the stream values at offset .. offset + out.size() - 1.
    void read(std::uint64_t offset, std::span<std::uint32_t> out) noexcept;
    // The running sums of the same values from `base` on: out[i] = base + values[offset] + … + values[offset + i]
    // (wrapping in 32 bits). A document's positions are such sums of its deltas; one pass, no copy to sum again.
    void read_sums(std::uint64_t offset, std::uint32_t base, std::span<std::uint32_t> out) noexcept;
    // The same sums without a copy: calls take(run, n, add) for each stretch of them that lies in one decoded
    // block, in order; sum i of the stretch is run[i] + add (wrapping). `run` is valid only during the call.
    template <typename Take>
    void visit_sums(std::uint64_t offset, std::size_t len, std::uint32_t base, Take&& take) noexcept;

    // Values in the whole stream (128 per block plus the tail).
    [[nodiscard]] std::uint64_t num_values() const noexcept { return m_num_values; }

private:
    static constexpr std::uint64_t kNoBlock = 0x7FFFFFFFFFFFFFFFull;

    // What the decoded block holds: the stored values, or their running sums. Sums are what queries read: the
    // block codec adds them up while it unpacks (as it does for doc ids), instead of a second pass per document.
    // A block of sums starts from the last sum of the block before when that one is the block decoded last, so a
    // document whose values straddle the two reads one unbroken series; otherwise from 0. A document's sums are its
    // series minus the sum just before its first value, so where a series starts does not matter.
    enum class Form : std::uint8_t { Values, Sums };

    PositionReader() = default;
    void move_anchor_to(std::uint64_t block) noexcept;
    void decode_block(std::uint64_t block, Form form) noexcept;
    // Makes the decoded block the one holding `offset`, in `form`; the offset's index in it.
    std::size_t load_block_of(std::uint64_t offset, Form form) noexcept {
        if (offset < m_anchor_block * 128) {
            m_anchor_block = 0;
            m_anchor_byte = 0;
            m_block_offset = kNoBlock;
        }
        if (m_form != form || offset - m_block_offset > 127) decode_block(offset / 128, form);
        return static_cast<std::size_t>(offset - m_block_offset);
    }
    // Calls take(block values, count, out position) for each run of the values at offset .. offset + len - 1.
    template <typename Take>
    void for_runs(std::uint64_t offset, std::size_t len, Take take) noexcept;

    SharedBytes m_bytes;
    const std::uint8_t* m_widths = nullptr;   // one byte per full block
    const std::uint8_t* m_packed = nullptr;   // the full blocks, then the tail
    std::uint64_t m_num_blocks = 0;
    std::size_t m_tail_start = 0;             // from m_packed
    std::size_t m_packed_len = 0;
    std::uint32_t m_tail_len = 0;
    std::uint64_t m_num_values = 0;

    std::uint64_t m_anchor_block = 0;
    std::size_t m_anchor_byte = 0;
    std::uint64_t m_block_offset = kNoBlock;
    Form m_form = Form::Values;
    std::uint32_t m_block_base = 0;  // Sums: the sum just before the block's first value
    std::array<std::uint32_t, 128> m_block{};
};

template <typename Take>
void PositionReader::visit_sums(std::uint64_t offset, std::size_t len, std::uint32_t base, Take&& take) noexcept {
    if (len == 0) return;
    std::size_t in_block = load_block_of(offset, Form::Sums);
    // Every sum of the document is (series value - the series value before its first) + base.
    const std::uint32_t add = base - (in_block == 0 ? m_block_base : m_block[in_block - 1]);
    for (;;) {
        const std::size_t n = std::min(len, 128 - in_block);
        take(static_cast<const std::uint32_t*>(m_block.data() + in_block), n, add);
        len -= n;
        if (len == 0) return;
        decode_block(m_block_offset / 128 + 1, Form::Sums);
        in_block = 0;
    }
}

// The number of values of a stream, with the same checks as PositionReader::open, decoding none of them.
[[nodiscard]] IoResult<std::uint64_t> position_stream_len(std::span<const std::uint8_t> bytes);

// A whole stream decoded at once, with the same checks as PositionReader::open: `values` grows to hold it (it never
// shrinks, so one buffer serves many terms) and its first num_values entries are the stream; the count.
[[nodiscard]] IoResult<std::uint64_t> decode_position_stream(std::span<const std::uint8_t> bytes,
                                                             std::vector<std::uint32_t>& values);

}  // namespace fendra
