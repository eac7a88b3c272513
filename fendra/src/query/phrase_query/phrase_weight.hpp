#pragma once
// PhraseWeight: a phrase query bound to its statistics (BM25 over the phrase's terms, none without scoring). A
// segment lacking one of the terms gets the empty scorer at once, without reading any postings.
#include <cstdint>
#include <optional>

#include "fendra/src/query/bm25.hpp"
#include "fendra/src/query/phrase_query/phrase_query.hpp"
#include "fendra/src/query/phrase_query/phrase_scorer.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

class PhraseWeight final : public Weight {
public:
    PhraseWeight(PhraseTerms terms, std::optional<Bm25Weight> similarity_weight, std::uint32_t slop)
        : m_terms(std::move(terms)), m_similarity_weight(std::move(similarity_weight)), m_slop(slop) {}

    // None when some term does not occur in the segment.
    [[nodiscard]] FendraResult<std::optional<PhraseScorer>> phrase_scorer(const SegmentReader& reader,
                                                                          float boost) const;

    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override;
    // The phrase scorer's own top-k loop, which skips the positions of documents that cannot pass the threshold.
    [[nodiscard]] FendraResult<void> for_each_pruning(Score threshold, const SegmentReader& reader,
                                                      const PruningCallback& callback) const override;
    // "Phrase Scorer" with the score, and with scoring the BM25 tree of the document's phrase count.
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;

private:
    PhraseTerms m_terms;
    std::optional<Bm25Weight> m_similarity_weight;
    std::uint32_t m_slop;
};

// The norms phrase scorers read: the field's own when scoring and the segment keeps them, else id 1 for every
// document (each field counts one token).
[[nodiscard]] FendraResult<FieldNormReader> phrase_fieldnorms(const SegmentReader& reader, Field field,
                                                              bool scoring);
// The term's postings with frequencies and positions; none when the segment does not hold the term.
[[nodiscard]] FendraResult<std::optional<SegmentPostings>> phrase_postings(const SegmentReader& reader,
                                                                           const Term& term);

}  // namespace fendra
