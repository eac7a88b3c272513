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

void SegmentPostings::positions_with_offset(std::uint32_t offset, std::vector<std::uint32_t>& out) {
    if (!m_positions) {
        out.clear();
        return;
    }
    if (m_positions_serial != m_block.block_serial() || m_positions_slot > m_cur) {
        m_positions_serial = m_block.block_serial();
        m_positions_slot = 0;
        m_positions_start = m_block.skip_reader().position_offset();
    }
    for (; m_positions_slot < m_cur; ++m_positions_slot) m_positions_start += m_block.freq(m_positions_slot);
    const std::uint64_t stream_offset = m_positions_start;
    // Frequencies come from the postings file: never ask for more values than the position stream holds.
    const std::uint64_t available =
        stream_offset < m_positions->num_values() ? m_positions->num_values() - stream_offset : 0;
    const auto tf = static_cast<std::size_t>(std::min<std::uint64_t>(term_freq(), available));
    // Every value is overwritten by the read: no need to clear the kept storage first.
    out.resize(tf);
    m_positions->read_sums(stream_offset, offset, out);
}

}  // namespace fendra
