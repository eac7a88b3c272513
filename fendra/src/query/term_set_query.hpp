#pragma once
// TermSetQuery: the documents holding any term of a set, possibly across several fields. Each field's terms become
// one in-memory transducer that runs as an automaton over the field's term dictionary (one pass per field instead of
// one look-up per term); the fields are the Should clauses of a boolean weight without scores, so every matching
// document scores the boost alike.
#include <map>
#include <vector>

#include "fendra/src/query/query.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {

class TermSetQuery final : public Query {
public:
    // Grouped by field; each field's terms sorted by their whole bytes, repeats dropped.
    explicit TermSetQuery(std::vector<Term> terms);

    // Field id -> its terms.
    [[nodiscard]] const std::map<std::uint32_t, std::vector<Term>>& terms_map() const noexcept { return m_terms_map; }

    [[nodiscard]] std::unique_ptr<Query> box_clone() const override { return std::make_unique<TermSetQuery>(*this); }
    // "TermSetQuery { terms_map: {Field(0): [Term(...), ...]} }".
    [[nodiscard]] std::string debug() const override;
    // SchemaError "Field \"<name>\" is not indexed." for a field that is not; IoError when a field's set cannot be
    // built (two terms of one field whose value bytes are equal or out of order, as with mixed types).
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext& context) const override;
    // Every term of every field, not needing positions.
    void query_terms(const QueryTermVisitor& visitor) const override;

private:
    std::map<std::uint32_t, std::vector<Term>> m_terms_map;
};

}  // namespace fendra
