#pragma once
// TermMerger: walks the term dictionaries of several segments at once, in key order, and gives each distinct term
// once with the (segment, term ordinal) pairs of the segments that hold it. Segment merging reads each pair's
// TermInfo from that segment's store and writes the merged postings.
//
// A damaged dictionary must not make its terms silently vanish from the merged segment: the first error of any
// stream ends the merger with that error.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-fst/src/automaton.hpp"
#include "fendra-fst/src/raw/ops.hpp"
#include "fendra/src/termdict/term_info_store.hpp"
#include "fendra/src/termdict/term_streamer.hpp"

namespace fendra {

struct TermMatch {
    std::size_t segment_ord;  // the streamer's position in the list given to the merger
    std::uint64_t term_ord;   // the term's ordinal in that segment's dictionary
    friend bool operator==(const TermMatch&, const TermMatch&) = default;
};

class TermMerger {
public:
    // One streamer per segment, in segment order; only their keys and ordinals are used.
    explicit TermMerger(std::vector<TermStreamer<fst::MatchAllAutomaton>> streamers);

    // Moves to the next distinct term of the union: true, or false once every stream is over.
    [[nodiscard]] IoResult<bool> advance();

    // The current term and its matches, ascending by segment, after an advance that gave true.
    [[nodiscard]] std::span<const std::uint8_t> key() const noexcept { return m_key; }
    [[nodiscard]] std::span<const TermMatch> matching_segments() const noexcept { return m_matches; }

    // The TermInfo of a match of the current term.
    [[nodiscard]] IoResult<TermInfo> term_info(const TermMatch& match) const;

private:
    std::shared_ptr<std::optional<IoError>> m_error;  // written by the union's sources
    std::vector<const TermInfoStore*> m_stores;
    std::optional<fst::FstUnion> m_union;
    std::vector<std::uint8_t> m_key;
    std::vector<TermMatch> m_matches;
    bool m_done = false;
};

}  // namespace fendra
