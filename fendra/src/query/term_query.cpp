/*
 * Binds a term to BM25 statistics and hands back a TermWeight. build_weight refuses a field that
 * is not indexed, then takes one of three paths: statistics that are not the searcher's own go
 * through Bm25Weight::for_terms, the searcher's own are summed here so that the per-segment
 * entries can travel with the weight, and a context without statistics gets a constant weight.
 * weight() boxes that same result for callers that know only the Query interface.
 */
#include "fendra/src/query/term_query.hpp"

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/core/searcher.hpp"
#include "fendra/src/query/corpus_statistics.hpp"

namespace fendra {

FendraResult<TermWeight> TermQuery::build_weight(const ScoringContext& context) const {
    const FieldEntry& entry = context.schema().entry(m_term.field());
    if (!entry.is_indexed())
        return std::unexpected(FendraError::schema_error("Field " + debug_quoted(entry.name()) + " is not indexed."));
    if (const CorpusStatistics* statistics = context.statistics()) {
        const Searcher* searcher = context.searcher();
        // Identity is tested by address, after converting the searcher to its CorpusStatistics
        // base so that both pointers name the same subobject. Without a searcher there are no
        // segments to pair entries with.
        if (searcher == nullptr || statistics != static_cast<const CorpusStatistics*>(searcher)) {
            Bm25Weight bm25 = TRY(Bm25Weight::for_terms(*statistics, std::span<const Term>(&m_term, 1)));
            return TermWeight(m_term, m_record_option, std::move(bm25), true);
        }
        // The searcher's own statistics: the same counts as Bm25Weight::for_terms, with each segment's entry kept
        // for the scorers.
        const std::uint64_t total_tokens = TRY(searcher->total_tokens(m_term.field()));
        const std::uint64_t total_docs = TRY(searcher->total_docs());
        const std::vector<std::optional<TermInfo>> infos = TRY(searcher->term_infos(m_term));
        auto by_segment = std::make_shared<TermInfosBySegment>();
        by_segment->reserve(infos.size());
        std::uint64_t doc_freq = 0;
        // Entries and segment readers are paired by index, so term_infos must follow the
        // searcher's segment order. A segment without the term adds nothing to the sum but still
        // gets an empty entry, which lets the weight know of the absence without a look-up:
        // frequencies 3, none, 4 give doc_freq 7 and three entries.
        for (std::size_t i = 0; i < infos.size(); ++i) {
            if (infos[i]) doc_freq += infos[i]->doc_freq;
            by_segment->emplace_back(searcher->segment_readers()[i]->segment_id(), infos[i]);
        }
        // Converted before dividing, since integer division would drop the fraction: 7 tokens over
        // 2 documents average 3.5, not 3.
        const float average = static_cast<float>(total_tokens) / static_cast<float>(total_docs);
        return TermWeight(m_term, m_record_option, Bm25Weight::for_one_term(doc_freq, total_docs, average), true,
                          std::move(by_segment));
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
