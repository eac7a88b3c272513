/*
 * Builds phrase queries and turns them into weights. The constructor sorts the terms by offset and
 * takes the field from the first one; the debug text, the term visits and the weight all rely on
 * that order and field. The weight is made only after the field is found to have positions, and
 * carries BM25 data only when the context supplies statistics. The free functions hold the
 * sorting, the field check and the term text.
 */
#include "fendra/src/query/phrase_query/phrase_query.hpp"

#include <algorithm>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/query/corpus_statistics.hpp"
#include "fendra/src/query/phrase_query/phrase_weight.hpp"

namespace fendra {

void sort_phrase_terms(PhraseTerms& terms) {
    // Terms that share an offset keep the caller's order: offsets 2, 0, 2 with terms a, b, c
    // become b, a, c.
    std::stable_sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The first term is read only inside the loop, so an empty list passes.
    for (const auto& [offset, term] : terms)
        FENDRA_CHECK(term.field() == terms.front().second.field(),
                     "All terms from a phrase query must belong to the same field");
}

std::string phrase_terms_debug(const PhraseTerms& terms) {
    std::string out = "[";
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i) out += ", ";
        out += "(" + std::to_string(terms[i].first) + ", " + term_debug(terms[i].second).value_or("Term(?)") + ")";
    }
    return out + "]";
}

FendraResult<void> check_phrase_field(const Schema& schema, Field field) {
    const FieldEntry& entry = schema.entry(field);
    const FieldTypeKind kind = entry.field_type().kind();
    const auto option = entry.field_type().index_record_option();
    // The option is tested before it is read, since a field may have none.
    if ((kind == FieldTypeKind::Text || kind == FieldTypeKind::JsonObject) && option &&
        *option == IndexRecordOption::WithFreqsAndPositions)
        return {};
    return std::unexpected(FendraError::schema_error("Applied phrase query on field " + debug_quoted(entry.name()) +
                                                     ", which does not have positions indexed"));
}

PhraseQuery::PhraseQuery(PhraseTerms terms, std::uint32_t slop) : m_terms(std::move(terms)), m_slop(slop) {
    // Checked before the first term is read below, which needs a non-empty list.
    FENDRA_CHECK(m_terms.size() > 1, "A phrase query is required to have strictly more than one term.");
    sort_phrase_terms(m_terms);
    m_field = m_terms.front().second.field();
}

PhraseQuery PhraseQuery::from_terms(std::vector<Term> terms, std::uint32_t slop) {
    PhraseTerms with_offsets;
    // Offsets follow list order, so the sort changes nothing; fewer than two terms still stop in
    // the constructor.
    for (std::size_t i = 0; i < terms.size(); ++i) with_offsets.emplace_back(i, std::move(terms[i]));
    return PhraseQuery(std::move(with_offsets), slop);
}

std::string PhraseQuery::debug() const {
    return "PhraseQuery { field: Field(" + std::to_string(m_field.id) + "), phrase_terms: " + phrase_terms_debug(m_terms) +
           ", slop: " + std::to_string(m_slop) + " }";
}

FendraResult<std::unique_ptr<Weight>> PhraseQuery::weight(const ScoringContext& context) const {
    // Comes first, so an unsuitable field fails before any statistics are read.
    TRY(check_phrase_field(context.schema(), m_field));
    std::optional<Bm25Weight> similarity;
    // Without statistics the similarity stays empty, and PhraseScorer then gives each match 1.0.
    if (const CorpusStatistics* statistics = context.statistics()) {
        std::vector<Term> terms;
        for (const auto& [offset, term] : m_terms) terms.push_back(term);
        similarity = TRY(Bm25Weight::for_terms(*statistics, terms));
    }
    return std::make_unique<PhraseWeight>(m_terms, std::move(similarity), m_slop);
}

void PhraseQuery::query_terms(const QueryTermVisitor& visitor) const {
    for (const auto& [offset, term] : m_terms) visitor(term, true);
}

}  // namespace fendra
