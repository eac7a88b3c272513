/*
 * Turns a phrase-prefix query into a scorer for one segment. Both the search path and the
 * explanation go through phrase_prefix_scorer, which opens positional postings for the fixed
 * words, expands the prefix from the segment's dictionary and hands both sets to
 * PhrasePrefixScorer. A fixed word without postings ends this early: the search then gets an empty
 * scorer and the explanation a does-not-match error. Read failures pass up through TRY.
 */
#include "fendra/src/query/phrase_prefix_query/phrase_prefix_weight.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/phrase_query/phrase_weight.hpp"
#include "fendra/src/query/prefix_end.hpp"

namespace fendra {

FendraResult<std::optional<PhrasePrefixScorer>> PhrasePrefixWeight::phrase_prefix_scorer(const SegmentReader& reader,
                                                                                         float boost) const {
    std::optional<Bm25Weight> weight;
    // Boosts a copy, so the weight stays reusable for other segments; left empty, it also turns
    // off scoring in the scorer.
    if (m_similarity_weight) weight = m_similarity_weight->boost_by(boost);
    FieldNormReader fieldnorms = TRY(phrase_fieldnorms(reader, m_terms.front().second.field(), weight.has_value()));
    std::vector<std::pair<std::uint32_t, SegmentPostings>> postings;
    postings.reserve(m_terms.size());
    for (const auto& [offset, term] : m_terms) {
        std::optional<SegmentPostings> p = TRY(phrase_postings(reader, term));
        if (!p) return std::optional<PhrasePrefixScorer>();
        postings.emplace_back(static_cast<std::uint32_t>(offset), std::move(*p));
    }
    // The first max_expansions words of the dictionary that begin with the prefix, in byte order.
    const Term& prefix = m_prefix.second;
    const auto inverted_index = TRY(reader.inverted_index(prefix.field()));
    auto range = inverted_index->terms().range();
    // The range includes its lower end, so the prefix itself counts when it is a word: "ab" takes
    // "ab" and "abc" but not "ac". Without an upper end it runs to the end of the dictionary.
    range.ge(prefix.value_bytes());
    const auto end = prefix_end(prefix.value_bytes());
    if (end) range.lt(std::span<const std::uint8_t>(*end));
    auto words = range.into_stream();
    std::vector<SegmentPostings> suffixes;
    suffixes.reserve(m_max_expansions);
    // The size is tested first, so the stream is not advanced once the cap is reached. The cap
    // applies per segment, so segments with different dictionaries may expand to different words.
    while (suffixes.size() < m_max_expansions && TRY(words.advance()))
        suffixes.push_back(TRY(inverted_index->read_postings(words.value(), IndexRecordOption::WithFreqsAndPositions)));
    return std::optional<PhrasePrefixScorer>(PhrasePrefixScorer::create(std::move(postings), std::move(weight),
                                                                        std::move(fieldnorms), std::move(suffixes),
                                                                        static_cast<std::uint32_t>(m_prefix.first)));
}

FendraResult<std::unique_ptr<Scorer>> PhrasePrefixWeight::scorer(const SegmentReader& reader, float boost) const {
    std::optional<PhrasePrefixScorer> s = TRY(phrase_prefix_scorer(reader, boost));
    if (!s) return std::make_unique<EmptyScorer>();
    return std::make_unique<PhrasePrefixScorer>(std::move(*s));
}

FendraResult<Explanation> PhrasePrefixWeight::explain(const SegmentReader& reader, DocId doc) const {
    std::optional<PhrasePrefixScorer> s = TRY(phrase_prefix_scorer(reader, 1.0f));
    // The scorer stands on its first match after creation, so a seek that lands elsewhere means
    // this document does not match.
    if (!s || s->seek(doc) != doc) return std::unexpected(does_not_match(doc));
    // The scorer took over its own reader, so the norms are opened again here.
    const FieldNormReader norms =
        TRY(phrase_fieldnorms(reader, m_terms.front().second.field(), m_similarity_weight.has_value()));
    Explanation explanation("Phrase Prefix Scorer", s->score());
    if (m_similarity_weight)
        explanation.add_detail(m_similarity_weight->explain(norms.fieldnorm_id(doc), s->phrase_count()));
    return explanation;
}

}  // namespace fendra
