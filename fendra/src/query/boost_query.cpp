/*
 * Applies a constant factor by handing it to the inner weight when the scorer is built, so the
 * collection loops run on scores that already include it. Only explanations multiply explicitly.
 */
#include "fendra/src/query/boost_query.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {

FendraResult<Explanation> BoostWeight::explain(const SegmentReader& reader, DocId doc) const {
    Explanation inner = TRY(m_weight->explain(reader, doc));
    // An inner value of 1.5 with boost 2 gives 3. The value is read before the inner explanation
    // is moved into the outer one.
    Explanation outer("Boost x" + f32_display(m_boost) + " of ...", inner.value() * m_boost);
    outer.add_detail(std::move(inner));
    return outer;
}

FendraResult<void> BoostWeight::for_each(const SegmentReader& reader, const ScoredDocCallback& callback) const {
    std::unique_ptr<Scorer> s = TRY(m_weight->scorer(reader, m_boost));
    run_for_each(*s, callback);
    return {};
}

FendraResult<void> BoostWeight::for_each_no_score(const SegmentReader& reader, const DocRunCallback& callback) const {
    std::unique_ptr<Scorer> s = TRY(m_weight->scorer(reader, m_boost));
    run_for_each_no_score(*s, callback);
    return {};
}

FendraResult<void> BoostWeight::for_each_pruning(Score threshold, const SegmentReader& reader,
                                                 const PruningCallback& callback) const {
    // The threshold is passed on unscaled because it is compared with scores that already carry
    // the boost.
    std::unique_ptr<Scorer> s = TRY(m_weight->scorer(reader, m_boost));
    run_for_each_pruning(*s, threshold, callback);
    return {};
}

std::string BoostQuery::debug() const { return boost_query_debug(m_query->debug(), m_boost); }

FendraResult<std::unique_ptr<Weight>> BoostQuery::weight(const ScoringContext& context) const {
    std::unique_ptr<Weight> inner = TRY(m_query->weight(context));
    // A boost changes scores and never which documents match, so the wrapper is needless here.
    if (!context.is_scoring_enabled()) return inner;
    return std::make_unique<BoostWeight>(std::move(inner), m_boost);
}

}  // namespace fendra
