#pragma once
// TermMerger: walks the term dictionaries of several segments at once, in key order, and gives each distinct term
// once with the (segment, term ordinal) pairs of the segments that hold it. Segment merging reads each pair's
// TermInfo from that segment's store and writes the merged postings.
//
// Most merges join one large dictionary with a few small ones (a growing segment and the newest one-document
// segments). Then the small dictionaries are read up front into one sorted array and the large one is walked beside
// it, one key comparison per term. Several large inputs (the log policy's merges of equal segments) are walked side
// by side: each step compares the streams' current keys in place, with no copy and no heap, and takes the least.
// Past a few dozen inputs a heap of streams does the union.
//
// The inputs' keys come from their transducers, walked side by side, or from lists of them written ahead, one
// input at a time (term_list.hpp: a segment merge's, whose resident memory must not grow with its inputs); either
// way the merger gives the same terms and matches.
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
#include "fendra/src/termdict/term_list.hpp"
#include "fendra/src/termdict/term_streamer.hpp"

namespace fendra {

struct TermMatch {
    std::size_t segment_ord;  // the streamer's position in the list given to the merger
    std::uint64_t term_ord;   // the term's ordinal in that segment's dictionary
    friend bool operator==(const TermMatch&, const TermMatch&) = default;
};

// Inputs other than the largest are read up front while their terms together are at most this many, or at most
// half the largest input's; past that the inputs are walked side by side, or by the heap union when there are many.
inline constexpr std::uint64_t kTermMergerSmallInputTerms = 4096;
inline constexpr std::uint64_t kTermMergerMaxReadAhead = 1u << 18;
// Up to this many inputs a step scans every stream's current key; past it a heap does the union.
inline constexpr std::size_t kTermMergerMaxScannedInputs = 32;

class TermMerger {
public:
    // One streamer per segment, in segment order; only their keys and ordinals are used.
    explicit TermMerger(std::vector<TermStreamer<fst::MatchAllAutomaton>> streamers);
    // One list per segment, in segment order, each with the store its ordinals point into (which must outlive the
    // merger). Requires lists.size() == stores.size().
    TermMerger(std::vector<TermListReader> lists, std::vector<const TermInfoStore*> stores);
    ~TermMerger();
    TermMerger(TermMerger&&) noexcept;
    TermMerger& operator=(TermMerger&&) noexcept;

    // Moves to the next distinct term of the union: true, or false once every stream is over.
    [[nodiscard]] IoResult<bool> advance();

    // The current term and its matches, ascending by segment, after an advance that gave true. The key is valid
    // until the next advance.
    [[nodiscard]] std::span<const std::uint8_t> key() const noexcept { return m_key; }
    [[nodiscard]] std::span<const TermMatch> matching_segments() const noexcept { return m_matches; }

    // The TermInfo of a match of the current term.
    [[nodiscard]] IoResult<TermInfo> term_info(const TermMatch& match) const;

    // Whether the small inputs were read up front (the union of one large and a few small dictionaries).
    [[nodiscard]] bool reads_small_inputs_ahead() const noexcept { return m_lead != nullptr; }
    // Whether the union is the heap of streams (many inputs, none dominant).
    [[nodiscard]] bool uses_heap() const noexcept { return m_union.has_value(); }

private:
    class Keys;
    struct Lead;
    struct Head;
    struct AheadTerm {
        std::size_t offset;  // into m_ahead_bytes
        std::uint32_t len;
        std::uint32_t segment_ord;
        std::uint64_t term_ord;
    };

    // Picks the walk for the inputs' keys, given in segment order once m_stores holds their stores.
    void start(std::vector<Keys> keys);
    void read_ahead(std::vector<Keys>& others, std::span<const std::size_t> ordinals);
    [[nodiscard]] IoResult<bool> advance_union();
    [[nodiscard]] IoResult<bool> advance_lead();
    [[nodiscard]] IoResult<bool> advance_scan();
    [[nodiscard]] std::span<const std::uint8_t> ahead_key(const AheadTerm& t) const noexcept {
        return {m_ahead_bytes.data() + t.offset, t.len};
    }

    std::shared_ptr<std::optional<IoError>> m_error;  // written by the union's sources
    std::vector<const TermInfoStore*> m_stores;
    mutable std::vector<TermInfoStore::BlockView> m_views;  // one per store: ordinals come in order per segment
    std::optional<fst::FstUnion> m_union;
    std::unique_ptr<Lead> m_lead;
    std::vector<Head> m_heads;  // the side-by-side walk, one per input in segment order
    std::vector<std::uint8_t> m_ahead_bytes;
    std::vector<AheadTerm> m_ahead;
    std::size_t m_ahead_pos = 0;
    std::vector<std::uint8_t> m_key_copy;  // the union's key
    std::span<const std::uint8_t> m_key;
    std::vector<TermMatch> m_matches;
    bool m_done = false;
};

}  // namespace fendra
