#pragma once
// FuzzyTermQuery: the documents holding a term of the field within a small edit distance of one text term (with
// `prefix`, a term that begins with such a word). Its weight runs a Levenshtein automaton over the field's term
// dictionary (AutomatonWeight); every matching document scores the boost.
#include <cstdint>

#include "fendra-fst/src/levenshtein.hpp"
#include "fendra/src/query/query.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {

// Distances 0 to 2: one builder per (distance, transposition_cost_one), made on first use, exactly once even when
// several threads ask at once, and kept for the life of the process. A larger distance is a caller fault.
inline constexpr std::uint8_t kLevenshteinDistances = 3;
[[nodiscard]] const fst::LevenshteinAutomatonBuilder& levenshtein_builder(std::uint8_t distance,
                                                                         bool transposition_cost_one);

class FuzzyTermQuery final : public Query {
public:
    // distance: the largest edit distance accepted (weight refuses 3 and above); transposition_cost_one: a swap of
    // two adjacent characters is one edit, else two.
    FuzzyTermQuery(Term term, std::uint8_t distance, bool transposition_cost_one, bool prefix = false)
        : m_term(std::move(term)),
          m_distance(distance),
          m_transposition_cost_one(transposition_cost_one),
          m_prefix(prefix) {}

    [[nodiscard]] const Term& term() const noexcept { return m_term; }
    [[nodiscard]] std::uint8_t distance() const noexcept { return m_distance; }
    [[nodiscard]] bool transposition_cost_one() const noexcept { return m_transposition_cost_one; }
    [[nodiscard]] bool prefix() const noexcept { return m_prefix; }

    [[nodiscard]] std::unique_ptr<Query> box_clone() const override { return std::make_unique<FuzzyTermQuery>(*this); }
    // "FuzzyTermQuery { term: Term(...), distance: 1, transposition_cost_one: true, prefix: false }".
    [[nodiscard]] std::string debug() const override;
    // An AutomatonWeight over the term's field, or InvalidArgument: a distance of 3 or more, a term that is not text
    // (or a JSON term whose value is not), text that is not UTF-8.
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext& context) const override;

private:
    Term m_term;
    std::uint8_t m_distance;
    bool m_transposition_cost_one;
    bool m_prefix;
};

}  // namespace fendra
