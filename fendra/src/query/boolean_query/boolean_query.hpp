#pragma once
// BooleanQuery: sub-queries, each with its role: should clauses may match and add their scores, must clauses must
// all match, must-not clauses must not match and never score. The query the parser builds for any text of more
// than one word or searched in more than one field.
#include <memory>
#include <utility>
#include <vector>

#include "fendra/src/query/query.hpp"

namespace fendra {

using QueryClause = std::pair<Occur, std::unique_ptr<Query>>;

class BooleanQuery final : public Query {
public:
    // The clauses in the builder's order, which scorers, explanations and query_terms keep.
    explicit BooleanQuery(std::vector<QueryClause> subqueries) : m_subqueries(std::move(subqueries)) {}

    [[nodiscard]] const std::vector<QueryClause>& clauses() const noexcept { return m_subqueries; }

    [[nodiscard]] std::unique_ptr<Query> box_clone() const override;
    // BooleanQuery { subqueries: [(Should, TermQuery(...)), (MustNot, ...)] }
    [[nodiscard]] std::string debug() const override;
    // A BooleanWeight in SumScore; the first clause error is returned.
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext& context) const override;
    // Every clause's terms in clause order, must-not clauses included.
    void query_terms(const QueryTermVisitor& visitor) const override;

private:
    std::vector<QueryClause> m_subqueries;
};

}  // namespace fendra
