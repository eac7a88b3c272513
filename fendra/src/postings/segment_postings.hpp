#pragma once
// SegmentPostings: the doc-at-a-time cursor over one term's postings in one segment, with term frequencies and,
// when the term was opened with them, positions. It starts on the term's first document and only moves forward;
// past the last document it reads kTerminated. advance, seek and doc are inline over the decoded 128-slot block,
// so the per-document loop makes no call but the one per block.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "fendra-common/src/alive_bitset.hpp"
#include "fendra/src/positions/position_reader.hpp"
#include "fendra/src/postings/block_segment_postings.hpp"

namespace fendra {

class SegmentPostings {
public:
    // The cursor on kTerminated with no documents.
    SegmentPostings() = default;
    // Taken by rvalue: a cursor holds two decoded 128-slot arrays, and every move copies them.
    SegmentPostings(BlockSegmentPostings&& block, std::optional<PositionReader>&& positions)
        : m_block(std::move(block)), m_positions(std::move(positions)) {}

    [[nodiscard]] std::uint32_t doc() const noexcept { return m_block.doc(m_cur); }
    std::uint32_t advance() noexcept {
        if (m_cur == kCompressionBlockSize - 1) [[unlikely]] {
            m_cur = 0;
            m_block.advance();
        } else {
            ++m_cur;
        }
        return doc();
    }
    // The first doc >= target; a target at or below the current doc returns it without moving.
    std::uint32_t seek(std::uint32_t target) noexcept {
        if (doc() >= target) return doc();
        // In a conjunction the denser list is mostly sought a few documents ahead: when the sixteenth slot from
        // here already reaches the target, the answer is among those sixteen, found in four steps instead of
        // seven. Only on a decoded block: after a shallow seek the slots still hold the previous block.
        if (m_cur + kNearSlots < kCompressionBlockSize && m_block.block_is_loaded() &&
            m_block.doc(m_cur + kNearSlots) >= target) {
            std::size_t c = m_cur + 1;
            for (std::size_t step = kNearSlots / 2; step > 0; step /= 2)
                c += m_block.doc(c + step - 1) < target ? step : 0;
            m_cur = c;
            return doc();
        }
        m_cur = m_block.seek(target);
        return doc();
    }
    // 1 when the postings carry no frequencies.
    [[nodiscard]] std::uint32_t term_freq() const noexcept { return m_block.freq(m_cur); }
    [[nodiscard]] std::uint32_t doc_freq() const noexcept { return m_block.doc_freq(); }
    [[nodiscard]] std::uint32_t size_hint() const noexcept { return doc_freq(); }
    // Documents from the current one on that the alive set keeps; the cursor itself does not move.
    [[nodiscard]] std::uint32_t doc_freq_given_deletes(const AliveBitSet& alive) const;
    [[nodiscard]] bool freq_block_is_empty() const noexcept { return m_block.freqs().empty(); }
    [[nodiscard]] bool has_positions() const noexcept { return m_positions.has_value(); }
    // Values in the term's whole position stream (0 without positions).
    [[nodiscard]] std::uint64_t num_positions() const noexcept { return m_positions ? m_positions->num_values() : 0; }

    // The absolute positions of the current document, each plus `offset`; empty without positions.
    void positions_with_offset(std::uint32_t offset, std::vector<std::uint32_t>& out);
    void positions(std::vector<std::uint32_t>& out) { positions_with_offset(0, out); }
    // The same positions without a copy: take(run, n, add) for each stretch, in order, position i of a stretch
    // being run[i] + add (PositionReader::visit_sums); no call without positions.
    template <typename Take>
    void visit_positions(std::uint32_t offset, Take&& take) {
        std::uint64_t stream_offset = 0;
        const std::size_t n = current_positions(stream_offset);
        if (n != 0) m_positions->visit_sums(stream_offset, n, offset, take);
    }
    // The current document's positions as the stream holds them: each the step from the one before, the first from
    // 0 (the differences of positions(), wrapping in 32 bits). A merge writes them out as they are.
    void position_deltas(std::vector<std::uint32_t>& out);

    [[nodiscard]] BlockSegmentPostings& block_cursor() noexcept { return m_block; }
    [[nodiscard]] const BlockSegmentPostings& block_cursor() const noexcept { return m_block; }

private:
    static constexpr std::size_t kNearSlots = 16;

    // Where the current document's values start in the position stream, and how many of them it has (its term
    // frequency, never past the stream's end); 0 values without positions.
    // Inline: a phrase asks it for every document both its terms hold.
    [[nodiscard]] std::size_t current_positions(std::uint64_t& stream_offset) {
        if (!m_positions) return 0;
        if (m_positions_serial != m_block.block_serial() || m_positions_slot > m_cur) {
            m_positions_serial = m_block.block_serial();
            m_positions_slot = 0;
            m_positions_start = m_block.skip_reader().position_offset();
        }
        for (; m_positions_slot < m_cur; ++m_positions_slot) m_positions_start += m_block.freq(m_positions_slot);
        stream_offset = m_positions_start;
        // Frequencies come from the postings file: never ask for more values than the position stream holds.
        const std::uint64_t available =
            stream_offset < m_positions->num_values() ? m_positions->num_values() - stream_offset : 0;
        return static_cast<std::size_t>(std::min<std::uint64_t>(term_freq(), available));
    }

    BlockSegmentPostings m_block;
    std::size_t m_cur = 0;
    std::optional<PositionReader> m_positions;
    // Where the positions of slot m_positions_slot of the decoded block start in the position stream, so that the
    // next document's start adds only the frequencies in between (a phrase reads many documents of one block).
    std::uint32_t m_positions_serial = 0;
    std::size_t m_positions_slot = 0;
    std::uint64_t m_positions_start = 0;
};

}  // namespace fendra
