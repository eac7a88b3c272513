#include "fendra/src/query/term_query.hpp"

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/query/corpus_statistics.hpp"

namespace fendra {

FendraResult<TermWeight> TermQuery::build_weight(const ScoringContext& context) const {
    const FieldEntry& entry = context.schema().entry(m_term.field());
    if (!entry.is_indexed())
        return std::unexpected(FendraError::schema_error("Field " + debug_quoted(entry.name()) + " is not indexed."));
    if (const CorpusStatistics* statistics = context.statistics()) {
        Bm25Weight bm25 = TRY(Bm25Weight::for_terms(*statistics, std::span<const Term>(&m_term, 1)));
        return TermWeight(m_term, m_record_option, std::move(bm25), true);
    }
    // Without scoring every document scores (1 / (1.2 + 1)) × 2.2 = 1.0: frequencies read as 1 and every field
    // counts one token.
    return TermWeight(m_term, IndexRecordOption::Basic, Bm25Weight::create(Explanation("<no score>", 1.0f), 1.0f),
                      false);
}

std::string TermQuery::debug() const {
    return term_query_debug(m_term).value_or("TermQuery(?)");
}

FendraResult<std::unique_ptr<Weight>> TermQuery::weight(const ScoringContext& context) const {
    TermWeight w = TRY(build_weight(context));
    return std::make_unique<TermWeight>(std::move(w));
}

}  // namespace fendra
