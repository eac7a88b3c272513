/*
 * Gives each query operation its no-match answer as a constant, without reading postings.
 * EmptyQuery answers its own count directly, while weight() hands out a stateless NoMatchWeight
 * for callers that work segment by segment. Explaining is the one operation that reports the
 * missing match as an error value; counts and walks simply succeed with nothing.
 */
#pragma once
// EmptyQuery: matches nothing, on any searcher; its weight's scorer is the empty scorer.
#include "fendra/src/query/query.hpp"

namespace fendra {

class NoMatchWeight final : public Weight {
public:
    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader&, float) const override {
        return std::make_unique<EmptyScorer>();
    }
    // The refusal travels in the error side of the result, so a caller never sees an Explanation
    // with value 0.
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader&, DocId doc) const override {
        return std::unexpected(does_not_match(doc));
    }
    [[nodiscard]] FendraResult<std::uint32_t> count(const SegmentReader&) const override { return 0u; }
    // Success without one callback call: finding nothing is no error here.
    [[nodiscard]] FendraResult<void> for_each(const SegmentReader&, const ScoredDocCallback&) const override {
        return {};
    }
    [[nodiscard]] FendraResult<void> for_each_pruning(Score, const SegmentReader&,
                                                      const PruningCallback&) const override {
        return {};
    }
};

class EmptyQuery final : public Query {
public:
    [[nodiscard]] std::unique_ptr<Query> box_clone() const override { return std::make_unique<EmptyQuery>(); }
    [[nodiscard]] std::string debug() const override { return "EmptyQuery"; }
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext&) const override {
        return std::make_unique<NoMatchWeight>();
    }
    [[nodiscard]] FendraResult<Explanation> explain(const Searcher& searcher, DocAddress address) const override;
    [[nodiscard]] FendraResult<std::uint64_t> count(const Searcher&) const override { return std::uint64_t{0}; }
};

}  // namespace fendra
