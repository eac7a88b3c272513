#pragma once
// Levenshtein automata: deterministic automata over UTF-8 bytes that accept the strings within an edit distance of
// a word, counted in Unicode characters (scalar values). Edits are insertions, deletions and substitutions of one
// character and, when transpositions cost one, swaps of two adjacent characters (the restricted form: a swapped
// pair is not edited again). The prefix form accepts every string that begins with a string within the distance.
//
// States are numbered; state 0 is dead (no extension can be accepted, its distance is never exact). Each state has a
// successor for each of the 256 byte values and a distance: exact when the bytes read so far are within the
// maximum distance of the word (a prefix automaton: when some prefix of them was; the distance is then the least
// over those prefixes), else only a lower bound. Bytes that are not well-formed UTF-8 lead to the dead state, except
// after a prefix automaton has matched.
//
//   const LevenshteinAutomatonBuilder builder(1, true);
//   auto dfa = std::make_shared<const LevenshteinDfa>(builder.build_dfa("cat"));
//   auto stream = FstStreamBuilder<LevenshteinAutomaton>(fst, LevenshteinAutomaton(dfa)).open();
//
// The stream builder keeps its own copy of the automaton (a handle on the shared DFA), so a temporary is fine; the
// transducer itself is borrowed and must outlive the stream.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace fendra::fst {

inline constexpr std::uint32_t kDeadState = 0;
inline constexpr std::uint8_t kMaxLevenshteinDistance = 2;

struct LevenshteinDistance {
    bool exact = false;
    std::uint8_t value = 0;  // exact: the distance; otherwise a lower bound (the maximum distance plus one)
    friend bool operator==(const LevenshteinDistance&, const LevenshteinDistance&) = default;
};

class LevenshteinDfa {
public:
    [[nodiscard]] std::uint32_t initial_state() const noexcept { return m_initial; }
    [[nodiscard]] std::uint32_t transition(std::uint32_t state, std::uint8_t byte) const noexcept {
        return m_transitions[static_cast<std::size_t>(state) * 256 + byte];
    }
    [[nodiscard]] LevenshteinDistance distance(std::uint32_t state) const noexcept { return m_distances[state]; }
    [[nodiscard]] std::size_t state_count() const noexcept { return m_distances.size(); }

    // Runs the automaton over a whole string; for tests and callers that hold a single candidate.
    [[nodiscard]] LevenshteinDistance eval(std::string_view bytes) const noexcept;

private:
    friend class LevenshteinDfaWriter;

    std::uint32_t m_initial = kDeadState;
    std::vector<std::uint32_t> m_transitions;  // 256 successors per state
    std::vector<LevenshteinDistance> m_distances;
};

class LevenshteinAutomatonBuilder {
public:
    // `max_distance` from 0 to kMaxLevenshteinDistance (a larger one is a caller fault).
    LevenshteinAutomatonBuilder(std::uint8_t max_distance, bool transposition_cost_one);

    // `word` is UTF-8; a byte that is not part of a well-formed sequence counts as the character U+FFFD.
    [[nodiscard]] LevenshteinDfa build_dfa(std::string_view word) const;
    [[nodiscard]] LevenshteinDfa build_prefix_dfa(std::string_view word) const;

    [[nodiscard]] std::uint8_t max_distance() const noexcept { return m_max_distance; }
    [[nodiscard]] bool transposition_cost_one() const noexcept { return m_transposition; }

private:
    std::uint8_t m_max_distance;
    bool m_transposition;
};

// The stream-facing form: the DFA is shared by every stream of one query.
class LevenshteinAutomaton {
public:
    using State = std::uint32_t;

    explicit LevenshteinAutomaton(std::shared_ptr<const LevenshteinDfa> dfa) : m_dfa(std::move(dfa)) {}

    [[nodiscard]] State start_state() const noexcept { return m_dfa->initial_state(); }
    [[nodiscard]] State next_state(State s, std::uint8_t b) const noexcept { return m_dfa->transition(s, b); }
    [[nodiscard]] bool is_match(State s) const noexcept { return m_dfa->distance(s).exact; }
    [[nodiscard]] bool can_match(State s) const noexcept { return s != kDeadState; }

    [[nodiscard]] const LevenshteinDfa& dfa() const noexcept { return *m_dfa; }

private:
    std::shared_ptr<const LevenshteinDfa> m_dfa;
};

// Decodes UTF-8 into scalar values; each byte outside a well-formed sequence becomes U+FFFD.
[[nodiscard]] std::vector<char32_t> decode_utf8_lossy(std::string_view bytes);

}  // namespace fendra::fst
