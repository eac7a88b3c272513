/*
 * Picks the BufferedUnionScorer instantiation for a score mode known only at run time, and returns
 * it behind the Scorer interface.
 */
#include "fendra/src/query/union.hpp"

#include "fendra/src/query/term_scorer.hpp"

namespace fendra {

namespace {

template <typename Child>
std::unique_ptr<Scorer> boxed_union(std::vector<Child> children, ScoreMode mode) {
    // The mode is a template parameter of the scorer, hence a branch with one instantiation each;
    // a mode other than SumScore gets the unit-score union, which allocates no accumulators.
    if (mode == ScoreMode::SumScore)
        return std::make_unique<BufferedUnionScorer<Child, ScoreMode::SumScore>>(
            BufferedUnionScorer<Child, ScoreMode::SumScore>::build(std::move(children)));
    return std::make_unique<BufferedUnionScorer<Child, ScoreMode::UnitScore>>(
        BufferedUnionScorer<Child, ScoreMode::UnitScore>::build(std::move(children)));
}

}  // namespace

std::unique_ptr<Scorer> make_buffered_union(std::vector<std::unique_ptr<Scorer>> children, ScoreMode mode) {
    return boxed_union(std::move(children), mode);
}

std::unique_ptr<Scorer> make_buffered_union(std::vector<TermScorer> children, ScoreMode mode) {
    return boxed_union(std::move(children), mode);
}

}  // namespace fendra
