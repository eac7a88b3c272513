/*
 * Turns a tree of clauses into text, copies, terms or weights by asking each sub-query for its own
 * part, so nested boolean queries are handled by recursion. Clause order is kept throughout.
 */
#include "fendra/src/query/boolean_query/boolean_query.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/query/boolean_query/boolean_weight.hpp"

namespace fendra {

std::unique_ptr<Query> BooleanQuery::box_clone() const {
    // The clauses own their queries through unique_ptr, so the vector cannot be copied; each
    // sub-query is cloned and paired with its old role.
    std::vector<QueryClause> clauses;
    clauses.reserve(m_subqueries.size());
    for (const auto& [occur, query] : m_subqueries) clauses.emplace_back(occur, query->box_clone());
    return std::make_unique<BooleanQuery>(std::move(clauses));
}

std::string BooleanQuery::debug() const {
    std::string out = "BooleanQuery { subqueries: [";
    for (std::size_t i = 0; i < m_subqueries.size(); ++i) {
        if (i) out += ", ";
        out += "(";
        out += occur_debug(m_subqueries[i].first);
        out += ", ";
        out += m_subqueries[i].second->debug();
        out += ")";
    }
    out += "] }";
    return out;
}

FendraResult<std::unique_ptr<Weight>> BooleanQuery::weight(const ScoringContext& context) const {
    std::vector<WeightClause> weights;
    weights.reserve(m_subqueries.size());
    for (const auto& [occur, query] : m_subqueries) weights.emplace_back(occur, TRY(query->weight(context)));
    // The mode stays SumScore even with scoring off; the separate flag is what later makes the
    // weight use UnitScore or drop optional clauses.
    return std::make_unique<BooleanWeight>(std::move(weights), context.is_scoring_enabled(), ScoreMode::SumScore);
}

void BooleanQuery::query_terms(const QueryTermVisitor& visitor) const {
    for (const auto& [occur, query] : m_subqueries) query->query_terms(visitor);
}

}  // namespace fendra
