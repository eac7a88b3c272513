#pragma once
// AutomatonWeight: the weight of every query that matches the terms an automaton accepts (fuzzy terms, term sets).
// Its scorer streams the field's term dictionary through the automaton, collects the documents of every accepted
// term into one bit set of the segment and scores them all with the boost. Deleted documents go in too: counting
// filters them with the alive set, and the callers of the drivers filter them.
//
// The automaton is a small handle on shared, immutable data (a DFA, a transducer), so one weight serves every segment
// and thread. Instantiated for LevenshteinAutomaton and FstSetAutomaton.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/bitset.hpp"
#include "fendra-fst/src/automaton.hpp"
#include "fendra/src/query/weight.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra {

template <fst::Automaton A>
class AutomatonWeight final : public Weight {
public:
    AutomatonWeight(Field field, A automaton) : m_field(field), m_automaton(std::move(automaton)) {}
    // Only the terms that begin with `json_path_bytes` (a JSON field's path and its end byte) are streamed; the
    // weight keeps its own copy of the bytes.
    [[nodiscard]] static AutomatonWeight for_json_path(Field field, A automaton,
                                                       std::span<const std::uint8_t> json_path_bytes) {
        AutomatonWeight w(field, std::move(automaton));
        w.m_json_path_bytes.emplace(json_path_bytes.begin(), json_path_bytes.end());
        return w;
    }

    // The documents of every accepted term of the segment, deleted ones included.
    [[nodiscard]] FendraResult<BitSet> collect_docs(const SegmentReader& reader) const;

    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override;
    // "AutomatonScorer" with value 1 for a matching document, whatever the boost; InvalidArgument "Document does
    // not exist" for any other.
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;

    [[nodiscard]] Field field() const noexcept { return m_field; }
    [[nodiscard]] const A& automaton() const noexcept { return m_automaton; }
    [[nodiscard]] const std::optional<std::vector<std::uint8_t>>& json_path_bytes() const noexcept {
        return m_json_path_bytes;
    }

private:
    Field m_field;
    A m_automaton;
    std::optional<std::vector<std::uint8_t>> m_json_path_bytes;
};

}  // namespace fendra
