#pragma once
// TermScorer: the documents of one segment that hold one term, scored with BM25, straight on the term's block
// postings. Beside the DocSet operations it exposes the block-level bounds the block-max loops need. The class is
// final, so a caller holding a TermScorer (the term weight's drivers, block-max WAND) makes direct calls.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "fendra/src/fieldnorm/fieldnorm_reader.hpp"
#include "fendra/src/postings/segment_postings.hpp"
#include "fendra/src/query/bm25.hpp"
#include "fendra/src/query/scorer.hpp"

namespace fendra {

class TermScorer final : public Scorer {
public:
    // segment_average: the segment's own average field length, with which the writer chose the block-max data
    // the postings carry; NaN when the field keeps no norms (no such data) or the average is the query's own.
    TermScorer(SegmentPostings&& postings, FieldNormReader&& fieldnorms, Bm25Weight&& bm25,
               float segment_average = std::numeric_limits<float>::quiet_NaN())
        : m_postings(std::move(postings)),
          m_fieldnorms(std::move(fieldnorms)),
          m_bm25(std::move(bm25)),
          m_segment_average(segment_average) {}

    DocId advance() override { return m_postings.advance(); }
    DocId seek(DocId target) override { return m_postings.seek(target); }
    [[nodiscard]] DocId doc() const override { return m_postings.doc(); }
    [[nodiscard]] std::uint32_t size_hint() const override { return m_postings.doc_freq(); }
    [[nodiscard]] Score score() override { return m_bm25.score(fieldnorm_id(), term_freq()); }

    // 1 for every document when frequencies are not decoded.
    [[nodiscard]] std::uint32_t term_freq() const noexcept { return m_postings.term_freq(); }
    [[nodiscard]] std::uint8_t fieldnorm_id() const noexcept { return m_fieldnorms.fieldnorm_id(doc()); }
    [[nodiscard]] FreqReadingOption frequency_mode() const noexcept {
        return m_postings.block_cursor().freq_reading_option();
    }
    [[nodiscard]] Score max_score() const noexcept { return m_bm25.max_score(); }
    // The last document of the block under the skip reader; kTerminated on the list's last, partial block.
    [[nodiscard]] DocId last_doc_in_block() const noexcept {
        return m_postings.block_cursor().skip_reader().last_doc_in_block();
    }
    // Moves only the skip reader to the block that may hold target; the next seek decodes it.
    void skip_to_block(DocId target) noexcept { m_postings.block_cursor().shallow_seek(target); }
    // An upper bound of the scores in the block under the skip reader.
    [[nodiscard]] Score block_max_score() noexcept {
        // The segment's length factors are built on the first bound that needs them: most scorers of rare
        // terms never leave their tail block.
        if (!m_written_with && !std::isnan(m_segment_average) &&
            m_postings.block_cursor().skip_reader().block_info().bit_packed)
            m_written_with = Bm25Weight::for_idf(1.0f, m_segment_average);
        return m_postings.block_cursor().block_max_score(m_fieldnorms, m_bm25,
                                                         m_written_with ? &*m_written_with : nullptr);
    }
    [[nodiscard]] const Bm25Weight& bm25() const noexcept { return m_bm25; }
    [[nodiscard]] SegmentPostings& postings() noexcept { return m_postings; }

private:
    SegmentPostings m_postings;
    FieldNormReader m_fieldnorms;
    Bm25Weight m_bm25;
    float m_segment_average;
    std::optional<Bm25Weight> m_written_with;  // from m_segment_average, on first need
};

}  // namespace fendra
