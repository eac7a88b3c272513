/*
 * Joins several ordered key streams into one ordered run of distinct terms, each with the inputs
 * that hold it. The inputs' term counts pick one of three walks at construction: the largest input
 * beside a sorted array of the rest, a scan over the current keys, or a union of streams; advance
 * then goes to the chosen one. The walks share the current key, the matches and one error slot. In
 * the scan and the lead walk the current key may point into an input's own buffer, so that input
 * is advanced only at the start of the following step.
 */
#include "fendra/src/termdict/term_merger.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <variant>

#include "fendra-common/src/fatal.hpp"

namespace fendra {

// One input's keys in order: a walk of its transducer, or the list of them written ahead.
class TermMerger::Keys {
public:
    explicit Keys(TermKeyStream<fst::MatchAllAutomaton> stream) : m_source(std::move(stream)) {}
    explicit Keys(TermListReader list) : m_source(std::move(list)) {}

    [[nodiscard]] IoResult<bool> advance() {
        // Both alternatives have the same method names and result types, so one generic lambda
        // serves either without a common base class.
        return std::visit([](auto& source) { return source.advance(); }, m_source);
    }
    [[nodiscard]] std::span<const std::uint8_t> key() const noexcept {
        return std::visit([](const auto& source) { return source.key(); }, m_source);
    }
    [[nodiscard]] std::uint64_t term_ord() const noexcept {
        return std::visit([](const auto& source) { return source.term_ord(); }, m_source);
    }

private:
    std::variant<TermKeyStream<fst::MatchAllAutomaton>, TermListReader> m_source;
};

namespace {

// One segment's keys for the union, with the stream's error kept for the merger instead of read as an end.
template <class Keys>
class CheckedKeySource final : public fst::KeyOutputStream {
public:
    CheckedKeySource(Keys keys, std::shared_ptr<std::optional<IoError>> error)
        : m_keys(std::move(keys)), m_error(std::move(error)) {}

    // A failure and a true end both come out as nullopt, so whoever drives the union must look at
    // the shared slot to tell them apart.
    [[nodiscard]] std::optional<fst::StreamItem> next() override {
        auto more = m_keys.advance();
        if (!more) {
            // When several sources fail, the first error stays.
            if (!*m_error) *m_error = std::move(more).error();
            return std::nullopt;
        }
        if (!*more) return std::nullopt;
        return fst::StreamItem{m_keys.key(), m_keys.term_ord()};
    }

private:
    Keys m_keys;
    // Held by shared pointer, so the slot keeps its address when the merger that owns the union is
    // moved.
    std::shared_ptr<std::optional<IoError>> m_error;
};

// Unsigned bytes, a proper prefix first: memcmp's order on the shared length, then the shorter key.
[[nodiscard]] int compare_keys(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    // An empty span may have a null pointer, which memcmp must not be given even for a length of
    // zero.
    if (n != 0) {
        if (const int order = std::memcmp(a.data(), b.data(), n); order != 0) return order < 0 ? -1 : 1;
    }
    // "car" and "care" tie on three bytes, so the shorter one goes first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

// The largest input, walked term by term; it is one term ahead only after it gave the current key.
struct TermMerger::Lead {
    Keys keys;
    std::size_t segment_ord;
    // False once the stream has ended. It is not advanced again after that, since needs_advance is
    // set only when a live key is given.
    bool live = false;
    // Starts true so that the first step loads the first key.
    bool needs_advance = true;
};

// One input of the side-by-side walk. Its key stays where the stream keeps it until the stream is advanced, which
// happens only at the step after the one that took it.
struct TermMerger::Head {
    Keys keys;
    bool live = false;
    bool needs_advance = true;
};

// These are defaulted here because Keys, Lead and Head are complete only in this file, and
// destroying the unique_ptr and vector members needs the full types.
TermMerger::~TermMerger() = default;
TermMerger::TermMerger(TermMerger&&) noexcept = default;
TermMerger& TermMerger::operator=(TermMerger&&) noexcept = default;

TermMerger::TermMerger(std::vector<TermStreamer<fst::MatchAllAutomaton>> streamers)
    : m_error(std::make_shared<std::optional<IoError>>()) {
    m_stores.reserve(streamers.size());
    std::vector<Keys> keys;
    keys.reserve(streamers.size());
    for (auto& s : streamers) {
        // Only the store's address is kept, so the store must outlive the merger, while the
        // streamer itself may go.
        m_stores.push_back(&s.term_info_store());
        keys.emplace_back(std::move(s).into_key_stream());
    }
    start(std::move(keys));
}

TermMerger::TermMerger(std::vector<TermListReader> lists, std::vector<const TermInfoStore*> stores)
    : m_error(std::make_shared<std::optional<IoError>>()), m_stores(std::move(stores)) {
    // An input's position indexes the stores, the views and the matches alike, so the two lists
    // must pair up.
    FENDRA_CHECK(lists.size() == m_stores.size(), "assertion failed: lists.len() == stores.len()");
    std::vector<Keys> keys;
    keys.reserve(lists.size());
    for (auto& list : lists) keys.emplace_back(std::move(list));
    start(std::move(keys));
}

void TermMerger::start(std::vector<Keys> keys) {
    std::uint64_t largest = 0;
    std::uint64_t total = 0;
    std::size_t lead = 0;
    for (std::size_t i = 0; i < m_stores.size(); ++i) {
        const std::uint64_t n = m_stores[i]->num_terms();
        total += n;
        // The strict comparison gives a tie to the earlier input; if every store is empty, input 0
        // stays the lead.
        if (n > largest) {
            largest = n;
            lead = i;
        }
    }
    m_views.resize(m_stores.size());
    const std::uint64_t others = total - largest;
    // With a largest input of 100,000 terms, 30,000 others are read ahead (the limit is half,
    // 50,000) but 60,000 are not. With a largest of 1,000, others of 3,000 pass by the fixed limit
    // of 4,096. Above 262,144 others neither rule helps, which bounds the number of terms held in
    // the array. A single input has no others and is walked as the lead beside an empty array.
    const bool ahead = !keys.empty() && others <= kTermMergerMaxReadAhead &&
                       (others <= kTermMergerSmallInputTerms || others <= largest / 2);
    if (ahead) {
        std::vector<Keys> small;
        std::vector<std::size_t> ordinals;
        // Leaving out the lead shifts positions, so the real segment numbers are kept beside the
        // keys: with lead 1 of four inputs, small holds inputs 0, 2 and 3.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i == lead) continue;
            small.push_back(std::move(keys[i]));
            ordinals.push_back(i);
        }
        m_lead = std::make_unique<Lead>(Lead{std::move(keys[lead]), lead});
        read_ahead(small, ordinals);
        return;
    }
    if (keys.size() <= kTermMergerMaxScannedInputs) {
        // Every input goes in, in segment order, so an index into m_heads is also the segment
        // ordinal.
        m_heads.reserve(keys.size());
        for (auto& k : keys) m_heads.push_back(Head{std::move(k)});
        return;
    }
    std::vector<std::unique_ptr<fst::KeyOutputStream>> sources;
    sources.reserve(keys.size());
    for (auto& k : keys) sources.push_back(std::make_unique<CheckedKeySource<Keys>>(std::move(k), m_error));
    m_union.emplace(std::move(sources));
}

// Runs during construction, where no result can be returned: a failure is left in the error slot
// and comes out of the first advance.
void TermMerger::read_ahead(std::vector<Keys>& others,
                            std::span<const std::size_t> ordinals) {
    // Run r starts where run r - 1 ended; an input without terms repeats the previous end.
    std::vector<std::size_t> run_ends;
    for (std::size_t i = 0; i < others.size(); ++i) {
        const std::uint64_t num_terms = m_stores[ordinals[i]]->num_terms();
        std::uint64_t count = 0;
        for (;;) {
            auto more = others[i].advance();
            if (!more) {
                *m_error = std::move(more).error();
                return;
            }
            if (!*more) break;
            // Distinct keys with ordinals below num_terms: a sound dictionary gives at most that many.
            if (++count > num_terms) {
                *m_error = IoError::invalid_data("term dictionary: more keys than its " + std::to_string(num_terms) +
                                                 " terms");
                return;
            }
            const std::span<const std::uint8_t> key = others[i].key();
            // The key is stored as an offset, since m_ahead_bytes may reallocate as it grows, and
            // its bytes are copied because the input's next advance replaces them.
            m_ahead.push_back({m_ahead_bytes.size(), static_cast<std::uint32_t>(key.size()),
                               static_cast<std::uint32_t>(ordinals[i]), others[i].term_ord()});
            m_ahead_bytes.insert(m_ahead_bytes.end(), key.begin(), key.end());
        }
        run_ends.push_back(m_ahead.size());
    }
    // Each run is sorted and its keys distinct; merging them in segment order keeps equal keys by segment.
    const auto by_key = [&](const AheadTerm& a, const AheadTerm& b) { return compare_keys(ahead_key(a), ahead_key(b)) < 0; };
    // Each pass merges one more run into the sorted front: ends 2, 5, 6 merge [0,2) with [2,5),
    // then [0,5) with [5,6). inplace_merge is stable, which is what leaves equal keys in the
    // segment order that advance_lead relies on.
    for (std::size_t r = 1; r < run_ends.size(); ++r) {
        const auto begin = m_ahead.begin();
        std::inplace_merge(begin, begin + static_cast<std::ptrdiff_t>(run_ends[r - 1]),
                           begin + static_cast<std::ptrdiff_t>(run_ends[r]), by_key);
    }
}

IoResult<bool> TermMerger::advance() {
    if (*m_error) return std::unexpected(**m_error);
    if (m_done) return false;
    if (m_lead) return advance_lead();
    return m_union ? advance_union() : advance_scan();
}

IoResult<bool> TermMerger::advance_scan() {
    // Only the inputs that gave the last key move on; the others still owe theirs. Doing this at
    // the end of the previous step instead would overwrite the bytes m_key points to while the
    // caller may be reading them.
    for (Head& head : m_heads) {
        if (!head.needs_advance) continue;
        head.needs_advance = false;
        auto more = head.keys.advance();
        if (!more) {
            *m_error = std::move(more).error();
            return std::unexpected(**m_error);
        }
        head.live = *more;
    }
    std::size_t least = m_heads.size();
    for (std::size_t i = 0; i < m_heads.size(); ++i) {
        if (!m_heads[i].live) continue;
        // The strict comparison keeps the earliest of equal keys, so the match loop can start
        // there: keys b, a, a give least 1 and matches 1 and 2.
        if (least == m_heads.size() || compare_keys(m_heads[i].keys.key(), m_heads[least].keys.key()) < 0) least = i;
    }
    if (least == m_heads.size()) {
        m_done = true;
        return false;
    }
    m_key = m_heads[least].keys.key();
    m_matches.clear();
    // Inputs before the least one hold greater keys; from it on, the equal ones join in segment order.
    for (std::size_t i = least; i < m_heads.size(); ++i) {
        Head& head = m_heads[i];
        if (!head.live || (i != least && compare_keys(head.keys.key(), m_key) != 0)) continue;
        m_matches.push_back({i, head.keys.term_ord()});
        head.needs_advance = true;
    }
    return true;
}

IoResult<bool> TermMerger::advance_lead() {
    Lead& lead = *m_lead;
    if (lead.needs_advance) {
        lead.needs_advance = false;
        auto more = lead.keys.advance();
        if (!more) {
            *m_error = std::move(more).error();
            return std::unexpected(**m_error);
        }
        lead.live = *more;
    }
    const bool ahead_left = m_ahead_pos < m_ahead.size();
    if (!lead.live && !ahead_left) {
        m_done = true;
        return false;
    }
    m_matches.clear();
    // A side that has ended counts as the greater one. Negative takes the lead alone, positive the
    // array alone, and 0 both.
    const int order = !lead.live ? 1 : (!ahead_left ? -1 : compare_keys(lead.keys.key(), ahead_key(m_ahead[m_ahead_pos])));
    if (order < 0) {
        m_key = lead.keys.key();
        m_matches.push_back({lead.segment_ord, lead.keys.term_ord()});
        lead.needs_advance = true;
        return true;
    }
    m_key = ahead_key(m_ahead[m_ahead_pos]);
    bool lead_pending = order == 0;
    std::size_t i = m_ahead_pos;
    for (; i < m_ahead.size(); ++i) {
        const AheadTerm& t = m_ahead[i];
        if (i != m_ahead_pos && compare_keys(ahead_key(t), m_key) != 0) break;
        // The lead has to be slotted in among the array's equal terms to keep segments ascending:
        // with the lead at segment 1 and array terms from 0 and 2, the matches come out as 0, 1,
        // 2.
        if (lead_pending && lead.segment_ord < t.segment_ord) {
            m_matches.push_back({lead.segment_ord, lead.keys.term_ord()});
            lead_pending = false;
        }
        m_matches.push_back({t.segment_ord, t.term_ord});
    }
    // The lead's segment comes after all the array's matches, as with lead 3 and array terms from
    // 0 and 2.
    if (lead_pending) m_matches.push_back({lead.segment_ord, lead.keys.term_ord()});
    // If the lead's key is greater it was not given, so it stays current and is compared again at
    // the next step.
    if (order == 0) lead.needs_advance = true;
    m_ahead_pos = i;
    return true;
}

IoResult<bool> TermMerger::advance_union() {
    const auto item = m_union->next();
    // The union refills streams inside next(): a failure there shows only now.
    if (*m_error) return std::unexpected(**m_error);
    if (!item) {
        m_done = true;
        return false;
    }
    // With its own copy, m_key does not depend on how long the union keeps the item's bytes.
    m_key_copy.assign(item->key.begin(), item->key.end());
    m_key = m_key_copy;
    m_matches.clear();
    for (const fst::IndexedOutput& o : item->outputs) m_matches.push_back({o.index, o.output});
    // Callers are promised ascending segments, whatever order the union lists its outputs in.
    std::ranges::sort(m_matches, {}, &TermMatch::segment_ord);
    return true;
}

IoResult<TermInfo> TermMerger::term_info(const TermMatch& match) const {
    // The match comes from the caller, so its segment is checked before it indexes the stores and
    // views.
    if (match.segment_ord >= m_stores.size()) {
        return std::unexpected(IoError::invalid_input("term merger: no segment " + std::to_string(match.segment_ord)));
    }
    // Calls for the same segment share one mutable view, so const here does not mean that no state
    // is shared between calls.
    return m_stores[match.segment_ord]->get(match.term_ord, m_views[match.segment_ord]);
}

}  // namespace fendra
