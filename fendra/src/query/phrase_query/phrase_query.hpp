#pragma once
// PhraseQuery: the documents in which the terms of one field stand at given relative positions, exactly (slop 0)
// or within a slop, scored with BM25 over the number of phrase occurrences. The field must record positions.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fendra/src/query/query.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {

using PhraseTerms = std::vector<std::pair<std::size_t, Term>>;

class PhraseQuery final : public Query {
public:
    // At least two (offset, term) pairs, all of one field (the query parser guarantees both; a violation stops with
    // "A phrase query is required to have strictly more than one term." or "All terms from a phrase query must
    // belong to the same field"). The terms are sorted by offset, stably.
    PhraseQuery(PhraseTerms terms, std::uint32_t slop = 0);
    // Terms at offsets 0, 1, 2, ...
    [[nodiscard]] static PhraseQuery from_terms(std::vector<Term> terms, std::uint32_t slop = 0);

    [[nodiscard]] const PhraseTerms& phrase_terms() const noexcept { return m_terms; }
    [[nodiscard]] Field field() const noexcept { return m_field; }
    [[nodiscard]] std::uint32_t slop() const noexcept { return m_slop; }

    [[nodiscard]] std::unique_ptr<Query> box_clone() const override { return std::make_unique<PhraseQuery>(*this); }
    // "PhraseQuery { field: Field(0), phrase_terms: [(0, Term(...)), (1, Term(...))], slop: 0 }".
    [[nodiscard]] std::string debug() const override;
    // SchemaError "Applied phrase query on field \"<name>\", which does not have positions indexed" for a field
    // without positions; statistics errors as they come.
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext& context) const override;
    // Every term, in offset order, needing positions.
    void query_terms(const QueryTermVisitor& visitor) const override;

private:
    PhraseTerms m_terms;
    Field m_field;
    std::uint32_t m_slop;
};

// Shared with the phrase-prefix query: sorts by offset (stably) and checks every term has the first one's field.
void sort_phrase_terms(PhraseTerms& terms);
// "[(0, Term(...)), (1, Term(...))]".
[[nodiscard]] std::string phrase_terms_debug(const PhraseTerms& terms);
// The SchemaError of a phrase on a field that is not a text or JSON field indexed with positions.
[[nodiscard]] FendraResult<void> check_phrase_field(const Schema& schema, Field field);

}  // namespace fendra
