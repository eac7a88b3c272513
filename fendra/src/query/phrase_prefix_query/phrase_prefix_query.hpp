#pragma once
// PhrasePrefixQuery: a phrase whose last word is a prefix (a phrase still being typed). The prefix expands, in each
// segment, to at most max_expansions dictionary words that begin with it (the first in byte order); a document
// matches when one of them stands right after the fixed words. With no fixed word at all the query is a term range
// from the prefix to prefix_end, limited to max_expansions terms.
#include <cstdint>

#include "fendra/src/query/phrase_query/phrase_query.hpp"

namespace fendra {

inline constexpr std::uint32_t kDefaultMaxExpansions = 50;

class PhrasePrefixQuery final : public Query {
public:
    // At least one (offset, term) pair, all of one field (the query parser guarantees both; a violation stops with
    // "A phrase prefix query is required to have at least one term." or "All terms from a phrase query must belong
    // to the same field"). The term of the highest offset is the prefix, the others the fixed words.
    explicit PhrasePrefixQuery(PhraseTerms terms);

    [[nodiscard]] const PhraseTerms& phrase_terms() const noexcept { return m_terms; }
    [[nodiscard]] const std::pair<std::size_t, Term>& prefix() const noexcept { return m_prefix; }
    [[nodiscard]] Field field() const noexcept { return m_field; }
    [[nodiscard]] std::uint32_t max_expansions() const noexcept { return m_max_expansions; }
    void set_max_expansions(std::uint32_t n) noexcept { m_max_expansions = n; }

    [[nodiscard]] std::unique_ptr<Query> box_clone() const override {
        return std::make_unique<PhrasePrefixQuery>(*this);
    }
    // "PhrasePrefixQuery { field: Field(0), phrase_terms: [...], prefix: (1, Term(...)), max_expansions: 50 }".
    [[nodiscard]] std::string debug() const override;
    // With fixed words: the phrase field check (positions), BM25 over the fixed words only. Without: the weight of
    // the range query over the prefix.
    [[nodiscard]] FendraResult<std::unique_ptr<Weight>> weight(const ScoringContext& context) const override;
    // The fixed words only, in offset order, needing positions; the prefix is not visited.
    void query_terms(const QueryTermVisitor& visitor) const override;

private:
    PhraseTerms m_terms;
    std::pair<std::size_t, Term> m_prefix;
    Field m_field;
    std::uint32_t m_max_expansions = kDefaultMaxExpansions;
};

}  // namespace fendra
