/*
 * Splits a phrase into fixed words and a final prefix, then chooses how to weigh it. With no fixed
 * words the query becomes a range over the prefix; otherwise a PhrasePrefixWeight receives both
 * parts, along with a BM25 similarity when the context carries statistics.
 */
#include "fendra/src/query/phrase_prefix_query/phrase_prefix_query.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/query/corpus_statistics.hpp"
#include "fendra/src/query/phrase_prefix_query/phrase_prefix_weight.hpp"
#include "fendra/src/query/prefix_end.hpp"
#include "fendra/src/query/range_query/range_query.hpp"

namespace fendra {

namespace {

// Shortens the caller's list: sorting puts the highest offset last, and that entry is removed and
// returned. Offsets 2, 0, 1 leave 0 and 1 as fixed words and give 2 as the prefix.
std::pair<std::size_t, Term> take_prefix(PhraseTerms& terms) {
    FENDRA_CHECK(!terms.empty(), "A phrase prefix query is required to have at least one term.");
    sort_phrase_terms(terms);
    std::pair<std::size_t, Term> prefix = std::move(terms.back());
    terms.pop_back();
    return prefix;
}

}  // namespace

// Relies on the declaration order of the members: m_terms must be filled before take_prefix cuts
// it, and m_prefix must be set before its field is read.
PhrasePrefixQuery::PhrasePrefixQuery(PhraseTerms terms)
    : m_terms(std::move(terms)), m_prefix(take_prefix(m_terms)), m_field(m_prefix.second.field()) {}

std::string PhrasePrefixQuery::debug() const {
    return "PhrasePrefixQuery { field: Field(" + std::to_string(m_field.id) + "), phrase_terms: " +
           phrase_terms_debug(m_terms) + ", prefix: (" + std::to_string(m_prefix.first) + ", " +
           term_debug(m_prefix.second).value_or("Term(?)") + "), max_expansions: " +
           std::to_string(m_max_expansions) + " }";
}

FendraResult<std::unique_ptr<Weight>> PhrasePrefixQuery::weight(const ScoringContext& context) const {
    // Returns before the phrase field check, so a lone prefix does not need a field with
    // positions.
    if (m_terms.empty()) {
        const Term& prefix = m_prefix.second;
        const auto value = prefix.value_bytes();
        const ByteBound lower = ByteBound::included({value.begin(), value.end()});
        ByteBound upper;
        // When prefix_end gives no end, upper keeps its default value.
        if (auto end = prefix_end(value)) upper = ByteBound::excluded(std::move(*end));
        const RangeQuery range(context.schema().entry(m_field).name(), prefix.type(), lower, upper,
                               m_max_expansions);
        return range.weight(context);
    }
    TRY(check_phrase_field(context.schema(), m_field));
    std::optional<Bm25Weight> similarity;
    // Without statistics the similarity stays empty and is passed on that way.
    if (const CorpusStatistics* statistics = context.statistics()) {
        std::vector<Term> terms;
        for (const auto& [offset, term] : m_terms) terms.push_back(term);
        similarity = TRY(Bm25Weight::for_terms(*statistics, terms));
    }
    return std::make_unique<PhrasePrefixWeight>(m_terms, m_prefix, std::move(similarity), m_max_expansions);
}

void PhrasePrefixQuery::query_terms(const QueryTermVisitor& visitor) const {
    for (const auto& [offset, term] : m_terms) visitor(term, true);
}

}  // namespace fendra
