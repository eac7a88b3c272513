/*
 * Walks the documents of the fixed words and keeps those where an expanded word stands at the
 * right place. The fixed side is either a PhraseScorer or, for one word, bare postings with a
 * position cache; it alone decides the current document. After each move matches_prefix brings the
 * suffix postings up to that document and compares positions, so the suffixes only move forward
 * too. A document without a match is stepped over before the caller sees it.
 */
#include "fendra/src/query/phrase_prefix_query/phrase_prefix_scorer.hpp"

#include <algorithm>

#include "fendra-common/src/fatal.hpp"

namespace fendra {

PhrasePrefixScorer PhrasePrefixScorer::create(std::vector<std::pair<std::uint32_t, SegmentPostings>> terms,
                                              std::optional<Bm25Weight> weight, FieldNormReader fieldnorms,
                                              std::vector<SegmentPostings> suffixes, std::uint32_t prefix_offset) {
    FENDRA_CHECK(!terms.empty(), "PhrasePrefixScorer must have at least two terms");
    std::uint32_t max_offset = 0;
    for (const auto& [offset, postings] : terms) max_offset = std::max(max_offset, offset);
    // Clamped at 0 instead of wrapping: fixed offsets 0 and 1 with prefix offset 2 give 0.
    const std::uint32_t suffix_offset = max_offset > prefix_offset ? max_offset - prefix_offset : 0;
    Kind kind = [&]() -> Kind {
        // This form takes neither the BM25 weight nor the field norms; its matches score a
        // constant.
        if (terms.size() == 1) {
            auto& [offset, postings] = terms.front();
            std::vector<std::uint32_t> positions;
            positions.reserve(kPhrasePositionsCapacity);
            // The fixed word shifted so that the expanded word must stand exactly at the prefix's offset.
            return SinglePrefix{std::move(postings), prefix_offset - offset, std::move(positions)};
        }
        // Extra offset 1: a fixed word of offset o at x lands on x + m + 1 - o, where the word right after the
        // last fixed word (at offset m) stands.
        return PhraseScorer::create(std::move(terms), std::move(weight), std::move(fieldnorms), 0, 1);
    }();
    PhrasePrefixScorer scorer(std::move(kind), std::move(suffixes), suffix_offset);
    scorer.m_suffix_positions.reserve(kPhrasePositionsCapacity);
    // Leaves the new scorer on a real match or at the end; positions are not read once the
    // postings have run out.
    if (scorer.doc() != kTerminated && !scorer.matches_prefix()) scorer.advance();
    return scorer;
}

DocId PhrasePrefixScorer::doc() const {
    if (const auto* phrase = std::get_if<PhraseScorer>(&m_kind)) return phrase->doc();
    return std::get<SinglePrefix>(m_kind).postings.doc();
}

// Comes from the fixed words alone, so documents that the expansions reject are still counted in.
std::uint32_t PhrasePrefixScorer::size_hint() const {
    if (const auto* phrase = std::get_if<PhraseScorer>(&m_kind)) return phrase->size_hint();
    return std::get<SinglePrefix>(m_kind).postings.size_hint();
}

// Needs a current document, not kTerminated. A fixed word at offset 0 with the prefix at offset 1,
// standing at positions 3 and 8, yields 4 and 9; an expansion at 9 then counts one match.
bool PhrasePrefixScorer::matches_prefix() {
    DocId current;
    std::span<const std::uint32_t> phrase_positions;
    if (auto* phrase = std::get_if<PhraseScorer>(&m_kind)) {
        current = phrase->doc();
        phrase_positions = phrase->intersection_positions();
    } else {
        auto& single = std::get<SinglePrefix>(m_kind);
        current = single.postings.doc();
        // An empty cache means not yet loaded for this document, which is why each move has to
        // clear it.
        if (single.positions.empty()) single.postings.positions_with_offset(single.offset, single.positions);
        phrase_positions = single.positions;
    }
    std::uint32_t count = 0;
    for (SegmentPostings& suffix : m_suffixes) {
        // A suffix already past the document cannot hold it, and stays put for a later one.
        if (suffix.doc() > current) continue;
        if (suffix.seek(current) != current) continue;
        suffix.positions_with_offset(m_suffix_offset, m_suffix_positions);
        // No early exit on the first hit: m_phrase_count takes the total over all expansions.
        count += count_equal_positions(phrase_positions, m_suffix_positions);
    }
    m_phrase_count = count;
    return count > 0;
}

DocId PhrasePrefixScorer::advance() {
    for (;;) {
        DocId d;
        if (auto* phrase = std::get_if<PhraseScorer>(&m_kind)) {
            d = phrase->advance();
        } else {
            auto& single = std::get<SinglePrefix>(m_kind);
            // Otherwise matches_prefix would compare the next document's suffixes with the
            // positions of this one.
            single.positions.clear();
            d = single.postings.advance();
        }
        if (d == kTerminated || matches_prefix()) return d;
    }
}

DocId PhrasePrefixScorer::seek(DocId target) {
    DocId d;
    if (auto* phrase = std::get_if<PhraseScorer>(&m_kind)) {
        d = phrase->seek(target);
    } else {
        auto& single = std::get<SinglePrefix>(m_kind);
        single.positions.clear();
        d = single.postings.seek(target);
    }
    if (d == kTerminated) return d;
    if (matches_prefix()) return d;
    // The fixed words are here but no expansion follows them, so the next full match is the
    // answer.
    return advance();
}

Score PhrasePrefixScorer::score() {
    // The phrase scorer's own score; the number of expansion matches does not enter it.
    if (auto* phrase = std::get_if<PhraseScorer>(&m_kind)) return phrase->score();
    // A match leaves the positions loaded and gives 1; at the end they have been cleared, which
    // gives 0.
    return std::get<SinglePrefix>(m_kind).positions.empty() ? 0.0f : 1.0f;
}

}  // namespace fendra
