/*
 * Opens a phrase scorer over one segment and runs it for three callers: the plain scorer, the
 * top-k loop and the explanation. phrase_scorer is the path they share: it boosts the weight,
 * picks the norms and opens the postings term by term, while TRY hands any read error up to the
 * caller. An absent scorer means that the segment lacks a term, and each caller gives it its own
 * form: an empty scorer, no callback at all, or a does-not-match error.
 */
#include "fendra/src/query/phrase_query/phrase_weight.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"

namespace fendra {

FendraResult<FieldNormReader> phrase_fieldnorms(const SegmentReader& reader, Field field, bool scoring) {
    if (scoring)
        if (std::optional<FieldNormReader> norms = TRY(reader.fieldnorms_readers().get_field(field)))
            return std::move(*norms);
    return FieldNormReader::constant(reader.max_doc(), 1);
}

FendraResult<std::optional<SegmentPostings>> phrase_postings(const SegmentReader& reader, const Term& term) {
    const auto inverted_index = TRY(reader.inverted_index(term.field()));
    const std::optional<TermInfo> info = TRY(inverted_index->get_term_info(term));
    if (!info) return std::optional<SegmentPostings>();
    return std::optional<SegmentPostings>(
        TRY(inverted_index->read_postings(*info, IndexRecordOption::WithFreqsAndPositions)));
}

FendraResult<std::optional<PhraseScorer>> PhraseWeight::phrase_scorer(const SegmentReader& reader,
                                                                      float boost) const {
    std::optional<Bm25Weight> weight;
    if (m_similarity_weight) weight = m_similarity_weight->boost_by(boost);
    // The first term's field stands for the whole phrase, so m_terms must not be empty and its
    // terms must share one field.
    FieldNormReader fieldnorms = TRY(phrase_fieldnorms(reader, m_terms.front().second.field(), weight.has_value()));
    std::vector<std::pair<std::uint32_t, SegmentPostings>> postings;
    postings.reserve(m_terms.size());
    for (const auto& [offset, term] : m_terms) {
        std::optional<SegmentPostings> p = TRY(phrase_postings(reader, term));
        // A phrase needs all its terms, so the first missing one ends the search and later terms
        // are not looked up.
        if (!p) return std::optional<PhraseScorer>();
        postings.emplace_back(static_cast<std::uint32_t>(offset), std::move(*p));
    }
    return std::optional<PhraseScorer>(
        PhraseScorer::create(std::move(postings), std::move(weight), std::move(fieldnorms), m_slop));
}

FendraResult<std::unique_ptr<Scorer>> PhraseWeight::scorer(const SegmentReader& reader, float boost) const {
    std::optional<PhraseScorer> s = TRY(phrase_scorer(reader, boost));
    if (!s) return std::make_unique<EmptyScorer>();
    return std::make_unique<PhraseScorer>(std::move(*s));
}

FendraResult<void> PhraseWeight::for_each_pruning(Score threshold, const SegmentReader& reader,
                                                  const PruningCallback& callback) const {
    std::optional<PhraseScorer> s = TRY(phrase_scorer(reader, 1.0f));
    if (s) s->for_each_pruning(threshold, callback);
    return {};
}

FendraResult<Explanation> PhraseWeight::explain(const SegmentReader& reader, DocId doc) const {
    std::optional<PhraseScorer> s = TRY(phrase_scorer(reader, 1.0f));
    // The seek runs only when a scorer exists, and it leaves the scorer on the document that score
    // and phrase_count then read. Landing on another document means that the asked one does not
    // match.
    if (!s || s->seek(doc) != doc) return std::unexpected(does_not_match(doc));
    const std::uint8_t id = s->fieldnorm_reader().fieldnorm_id(doc);
    Explanation explanation("Phrase Scorer", s->score());
    if (m_similarity_weight) explanation.add_detail(m_similarity_weight->explain(id, s->phrase_count()));
    return explanation;
}

}  // namespace fendra
