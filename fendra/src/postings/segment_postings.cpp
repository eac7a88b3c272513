/*
 * Counts a term's live documents and fetches the current document's positions. Both position
 * methods let current_positions find the count and the start in the stream, then fill out, as
 * absolute positions or as stored deltas.
 */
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
    std::uint64_t stream_offset = 0;
    // Every value is overwritten by the read: no need to clear the kept storage first.
    out.resize(current_positions(stream_offset));
    // A count of 0 can mean that m_positions is empty, so it must not be dereferenced then.
    if (!out.empty()) m_positions->read_sums(stream_offset, offset, out);
}

void SegmentPostings::position_deltas(std::vector<std::uint32_t>& out) {
    std::uint64_t stream_offset = 0;
    out.resize(current_positions(stream_offset));
    if (!out.empty()) m_positions->read(stream_offset, out);
}

}  // namespace fendra
