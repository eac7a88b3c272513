#pragma once
// BooleanWeight: a boolean query's clause weights, turned per segment into a scorer tree: a union of the should
// scorers, an intersection of the must scorers, the should scores added to the must matches, and an exclusion of
// the must-not matches. A pure disjunction of term scorers that read frequencies is handed back as a list, so that
// top-k collection runs block-max WAND over it instead of the tree.
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "fendra/src/query/query.hpp"
#include "fendra/src/query/score_mode.hpp"
#include "fendra/src/query/term_scorer.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

// Either term scorers that all read frequencies, unwrapped (block-max WAND can run over them), or one scorer.
struct UnionPlan {
    std::variant<std::vector<TermScorer>, std::unique_ptr<Scorer>> plan;

    [[nodiscard]] static UnionPlan single(std::unique_ptr<Scorer> scorer) { return UnionPlan{std::move(scorer)}; }
    [[nodiscard]] static UnionPlan term_list(std::vector<TermScorer> scorers) {
        return UnionPlan{std::move(scorers)};
    }
    [[nodiscard]] bool is_term_list() const noexcept { return plan.index() == 0; }
};

// One scorer stays Single; term scorers that all read frequencies become a TermList; otherwise a buffered union in
// the mode. An empty list is a caller fault ("assertion failed: !scorers.is_empty()").
[[nodiscard]] UnionPlan scorer_union(std::vector<std::unique_ptr<Scorer>> scorers, ScoreMode mode);

// A TermList as a buffered union of its term scorers in the mode; a Single as its scorer.
[[nodiscard]] std::unique_ptr<Scorer> box_union_plan(UnionPlan plan, ScoreMode mode);

using WeightClause = std::pair<Occur, std::unique_ptr<Weight>>;

class BooleanWeight final : public Weight {
public:
    // mode: SumScore for boolean queries; UnitScore for a weight whose documents all score 1.0.
    BooleanWeight(std::vector<WeightClause> weights, bool scoring_enabled, ScoreMode mode)
        : m_weights(std::move(weights)), m_scoring_enabled(scoring_enabled), m_mode(mode) {}

    // None or a lone must-not clause: the empty scorer. One other clause: that clause's own scorer, unwrapped.
    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override;
    // "BooleanClause. sum of ..." over the explanations of the matching clauses (must-not ones left out); without
    // scoring, "BooleanQuery with no scoring" with value 1.0.
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;
    [[nodiscard]] FendraResult<void> for_each(const SegmentReader& reader,
                                              const ScoredDocCallback& callback) const override;
    // The tree in UnitScore: no score is read.
    [[nodiscard]] FendraResult<void> for_each_no_score(const SegmentReader& reader,
                                                       const DocRunCallback& callback) const override;
    // Block-max WAND over a TermList, the plain pruning loop over any other tree.
    [[nodiscard]] FendraResult<void> for_each_pruning(Score threshold, const SegmentReader& reader,
                                                      const PruningCallback& callback) const override;

    // The scorer tree of the clauses in the mode (see the class comment); errors of clause scorers as they are.
    [[nodiscard]] FendraResult<UnionPlan> complex_scorer(const SegmentReader& reader, float boost,
                                                         ScoreMode mode) const;

    [[nodiscard]] const std::vector<WeightClause>& weights() const noexcept { return m_weights; }
    [[nodiscard]] bool scoring_enabled() const noexcept { return m_scoring_enabled; }
    [[nodiscard]] ScoreMode mode() const noexcept { return m_mode; }

private:
    std::vector<WeightClause> m_weights;
    bool m_scoring_enabled;
    ScoreMode m_mode;
};

}  // namespace fendra
