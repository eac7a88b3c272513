#include "fendra/src/postings/segment_postings.hpp"

#include <algorithm>

namespace fendra {

std::uint32_t SegmentPostings::doc_freq_given_deletes(const AliveBitSet& alive) const {
    SegmentPostings copy = *this;
    std::uint32_t count = 0;
    for (std::uint32_t d = copy.doc(); d != kTerminated; d = copy.advance())
        if (alive.is_alive(d)) ++count;
    return count;
}

std::size_t SegmentPostings::current_positions(std::uint64_t& stream_offset) {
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

void SegmentPostings::positions_with_offset(std::uint32_t offset, std::vector<std::uint32_t>& out) {
    std::uint64_t stream_offset = 0;
    // Every value is overwritten by the read: no need to clear the kept storage first.
    out.resize(current_positions(stream_offset));
    if (!out.empty()) m_positions->read_sums(stream_offset, offset, out);
}

void SegmentPostings::position_deltas(std::vector<std::uint32_t>& out) {
    std::uint64_t stream_offset = 0;
    out.resize(current_positions(stream_offset));
    if (!out.empty()) m_positions->read(stream_offset, out);
}

}  // namespace fendra
