#pragma once
// PhrasePrefixWeight: a phrase-prefix query with fixed words, bound to the fixed words' statistics.
#include <cstdint>
#include <optional>

#include "fendra/src/query/bm25.hpp"
#include "fendra/src/query/phrase_prefix_query/phrase_prefix_scorer.hpp"
#include "fendra/src/query/phrase_query/phrase_query.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

class PhrasePrefixWeight final : public Weight {
public:
    PhrasePrefixWeight(PhraseTerms terms, std::pair<std::size_t, Term> prefix,
                       std::optional<Bm25Weight> similarity_weight, std::uint32_t max_expansions)
        : m_terms(std::move(terms)),
          m_prefix(std::move(prefix)),
          m_similarity_weight(std::move(similarity_weight)),
          m_max_expansions(max_expansions) {}

    // None when a fixed word does not occur in the segment.
    [[nodiscard]] FendraResult<std::optional<PhrasePrefixScorer>> phrase_prefix_scorer(const SegmentReader& reader,
                                                                                      float boost) const;

    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override;
    // "Phrase Prefix Scorer" with the score, and with scoring the BM25 tree of the prefix coincidences (which can
    // differ from the phrase count the score uses).
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;

private:
    PhraseTerms m_terms;
    std::pair<std::size_t, Term> m_prefix;
    std::optional<Bm25Weight> m_similarity_weight;
    std::uint32_t m_max_expansions;
};

}  // namespace fendra
