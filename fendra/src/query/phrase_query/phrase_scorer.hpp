#pragma once
// PhraseScorer: the documents of one segment in which the phrase's terms stand at their relative offsets, exactly
// or within a slop, scored with BM25 whose term frequency is the number of phrase occurrences (`phrase_count`).
// It intersects the terms' postings (rarest first) and reads positions only for documents that hold every term.
//
// Each term's positions are shifted by (largest offset - its own offset), so for an exact phrase every term of one
// occurrence lands on the same value. The merge follows the intersection's order (by document frequency), not the
// order of the words; the offsets make the exact case independent of it. Positions and accumulated slops are full
// 32-bit values (a slop above 255 is honoured, not wrapped).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"
#include "fendra/src/postings/segment_postings.hpp"
#include "fendra/src/query/bm25.hpp"
#include "fendra/src/query/intersection.hpp"
#include "fendra/src/query/scorer.hpp"

namespace fendra {

// The byte map the exact two-term count marks positions in, one per thread (phrase_scorer.cpp).
class PositionMarks;

// A term's postings with the shift its positions get inside a phrase.
class PostingsWithOffset {
public:
    PostingsWithOffset(SegmentPostings postings, std::uint32_t offset)
        : m_postings(std::move(postings)), m_offset(offset) {}

    [[nodiscard]] DocId doc() const noexcept { return m_postings.doc(); }
    DocId advance() noexcept { return m_postings.advance(); }
    DocId seek(DocId target) noexcept { return m_postings.seek(target); }
    [[nodiscard]] std::uint32_t size_hint() const noexcept { return m_postings.size_hint(); }
    [[nodiscard]] std::uint32_t term_freq() const noexcept { return m_postings.term_freq(); }
    // The current document's positions, each plus the offset.
    void positions(std::vector<std::uint32_t>& out) { m_postings.positions_with_offset(m_offset, out); }
    // The same, stretch by stretch without a copy (SegmentPostings::visit_positions).
    template <typename Take>
    void visit_positions(Take&& take) {
        m_postings.visit_positions(m_offset, take);
    }

private:
    SegmentPostings m_postings;
    std::uint32_t m_offset;
};

// Position lists start with room for this many entries and keep their storage from document to document.
inline constexpr std::size_t kPhrasePositionsCapacity = 100;

class PhraseScorer final : public Scorer {
public:
    // At least two (offset, postings) pairs of one field, positioned on the first matching document. weight: the
    // boosted BM25 weight, none without scoring (then existence only, every score 1.0). extra_offset is added to
    // the largest offset (the phrase-prefix scorer passes 1, so its expanded word can follow the phrase).
    [[nodiscard]] static PhraseScorer create(std::vector<std::pair<std::uint32_t, SegmentPostings>> terms,
                                             std::optional<Bm25Weight> weight, FieldNormReader fieldnorms,
                                             std::uint32_t slop, std::uint32_t extra_offset = 0);

    DocId advance() override;
    DocId seek(DocId target) override;
    [[nodiscard]] DocId doc() const override { return m_intersection.doc(); }
    // The rarest term's document frequency.
    [[nodiscard]] std::uint32_t size_hint() const override { return m_intersection.size_hint(); }
    [[nodiscard]] Score score() override;

    // Whether the current document holds the phrase; with scoring, also counts its occurrences.
    [[nodiscard]] bool phrase_match();
    // Phrase occurrences in the current document (meaningful with scoring only).
    [[nodiscard]] std::uint32_t phrase_count() const noexcept { return m_phrase_count; }
    // The top-k loop: reports, through the callback, each match whose score is strictly above the threshold (the
    // callback's result becomes the threshold), exactly as the plain loop over advance and score does. A document
    // whose score cannot pass, even with as many occurrences as its terms allow, has its positions never read.
    void for_each_pruning(Score threshold, const std::function<Score(DocId, Score)>& callback);

    // Right after a successful phrase_match: the positions where every term lines up exactly.
    [[nodiscard]] std::span<const std::uint32_t> intersection_positions();
    [[nodiscard]] const FieldNormReader& fieldnorm_reader() const noexcept { return m_fieldnorms; }

private:
    PhraseScorer(Intersection<PostingsWithOffset> intersection, std::size_t num_terms,
                 std::optional<Bm25Weight> weight, FieldNormReader fieldnorms, std::uint32_t slop);

    enum class MergeMode : std::uint8_t { Keep, Count };
    std::uint32_t sloppy_merge(MergeMode mode);
    void push_merged(std::uint32_t position, std::uint32_t slop);
    [[nodiscard]] bool exists_within_slop() const;
    // The most occurrences the current document can hold: the fewest positions of a term (for a sloppy phrase of
    // three or more terms, the last term's, since each counted match takes one of them).
    [[nodiscard]] std::uint32_t max_phrase_count();
    [[nodiscard]] std::uint32_t count_two_terms_within_slop() const;
    // The exact phrase of two terms counted from their positions as they are decoded; none when a list is not
    // strictly increasing or holds a position too large to mark (then the lists are read and walked).
    [[nodiscard]] std::optional<std::uint32_t> count_two_exact_marked(std::uint32_t need, PositionMarks& marks);
    // phrase_match for the top-k loop: a document with fewer than `need` occurrences cannot pass, so its count
    // may stop early and it is reported as no match.
    [[nodiscard]] bool match_at_least(std::uint32_t need, PositionMarks& marks);
    // The fewest occurrences with which a document of field-norm id `id` scores above `threshold`, remembered per
    // id for the last threshold asked; kNoPassCount where the score is not known to grow with the count (then the
    // score of the most occurrences is compared, as for counts above kMonotoneCount).
    [[nodiscard]] std::uint32_t pass_count(std::uint8_t id, Score threshold);
    [[nodiscard]] std::uint32_t fewest_passing(std::uint8_t id, Score threshold) const;
    static constexpr std::uint32_t kMonotoneCount = 1000;
    static constexpr std::uint32_t kNoPassCount = 0xFFFFFFFFu;
    // Fills the position lists of a two-term exact match that was counted without them.
    void fill_position_lists();

    Intersection<PostingsWithOffset> m_intersection;
    std::size_t m_num_terms;
    std::vector<std::uint32_t> m_left_positions;
    std::vector<std::uint32_t> m_right_positions;
    std::vector<std::uint32_t> m_left_slops;
    std::vector<std::uint32_t> m_merged_positions;
    std::vector<std::uint32_t> m_merged_slops;
    std::optional<Bm25Weight> m_weight;
    FieldNormReader m_fieldnorms;
    std::uint32_t m_phrase_count = 0;
    std::uint32_t m_slop;
    // False after a match counted without reading the lists (count_two_exact_marked).
    bool m_lists_filled = true;
    // pass_count's memory: the threshold each id's count was found for (NaN: none yet).
    std::array<Score, 256> m_pass_threshold;
    std::array<std::uint32_t, 256> m_pass_count{};
};

// Keeps in `left` (in place, in order) the values both ascending lists hold; gives how many.
std::size_t intersect_positions_in_place(std::vector<std::uint32_t>& left, std::span<const std::uint32_t> right);
// The number of equal pairs met walking both ascending lists (both advance on equality).
[[nodiscard]] std::uint32_t count_equal_positions(std::span<const std::uint32_t> left,
                                                  std::span<const std::uint32_t> right);

}  // namespace fendra
