#pragma once
// PhrasePrefixScorer: the documents in which fixed words are followed by a word that starts with a prefix (the
// last word of a phrase still being typed). The prefix's words (at most max_expansions of them, found in the
// segment's dictionary) are checked, document by document, right after the fixed phrase: with two or more fixed
// words through a phrase scorer, with one through that word's own positions.
#include <cstdint>
#include <variant>
#include <vector>

#include "fendra/src/query/phrase_query/phrase_scorer.hpp"

namespace fendra {

class PhrasePrefixScorer final : public Scorer {
public:
    // terms: the fixed words (at least one; "PhrasePrefixScorer must have at least two terms" otherwise, which the
    // weight never lets happen), suffixes: the expanded words' postings with positions, prefix_offset: the offset
    // of the prefix in the phrase. Positioned on the first match.
    [[nodiscard]] static PhrasePrefixScorer create(std::vector<std::pair<std::uint32_t, SegmentPostings>> terms,
                                                   std::optional<Bm25Weight> weight, FieldNormReader fieldnorms,
                                                   std::vector<SegmentPostings> suffixes,
                                                   std::uint32_t prefix_offset);

    DocId advance() override;
    DocId seek(DocId target) override;
    [[nodiscard]] DocId doc() const override;
    [[nodiscard]] std::uint32_t size_hint() const override;
    // Two or more fixed words: the phrase's BM25 over its own occurrences (the expanded words do not change it), or
    // 1.0 without scoring. One fixed word: 1.0.
    [[nodiscard]] Score score() override;

    // (phrase position, expanded word position) coincidences in the current document.
    [[nodiscard]] std::uint32_t phrase_count() const noexcept { return m_phrase_count; }

private:
    struct SinglePrefix {
        SegmentPostings postings;
        std::uint32_t offset;
        std::vector<std::uint32_t> positions;  // filled on demand after every move
    };
    using Kind = std::variant<PhraseScorer, SinglePrefix>;

    PhrasePrefixScorer(Kind kind, std::vector<SegmentPostings> suffixes, std::uint32_t suffix_offset)
        : m_kind(std::move(kind)), m_suffixes(std::move(suffixes)), m_suffix_offset(suffix_offset) {}

    [[nodiscard]] bool matches_prefix();

    Kind m_kind;
    std::vector<SegmentPostings> m_suffixes;
    std::uint32_t m_suffix_offset;
    std::uint32_t m_phrase_count = 0;
    std::vector<std::uint32_t> m_suffix_positions;
};

}  // namespace fendra
