#include "fendra/src/query/term_weight.hpp"

#include <limits>

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/boolean_query/block_wand.hpp"

namespace fendra {

FendraResult<TermScorer> TermWeight::specialized_scorer(const SegmentReader& reader, float boost) const {
    const Field field = m_term.field();
    const auto inverted_index = TRY(reader.inverted_index(field));
    const std::optional<TermInfo> info = TRY(term_info(reader));
    // A term the segment does not hold is no error: the scorer starts on kTerminated.
    if (!info)
        return FendraResult<TermScorer>(std::in_place, SegmentPostings(),
                                        FieldNormReader::constant(reader.max_doc(), 1), m_bm25.boost_by(boost));
    // Without scoring, or for a field that keeps no norms, every document counts as one token long.
    std::optional<FieldNormReader> fieldnorms;
    if (m_scoring_enabled) fieldnorms = TRY(reader.fieldnorms_readers().get_field(field));
    // The postings' block-max data was chosen with the segment's own average field length; the block bounds
    // need it when the corpus average differs.
    float segment_average = std::numeric_limits<float>::quiet_NaN();
    if (fieldnorms && reader.max_doc() > 0) {
        const float average =
            static_cast<float>(inverted_index->total_num_tokens()) / static_cast<float>(reader.max_doc());
        if (average != m_bm25.average_fieldnorm()) segment_average = average;
    }
    if (!fieldnorms) fieldnorms = FieldNormReader::constant(reader.max_doc(), 1);
    Bm25Weight bm25 = m_bm25.boost_by(boost);
    SegmentPostings postings = TRY(inverted_index->read_postings(*info, m_record_option));
    return FendraResult<TermScorer>(std::in_place, std::move(postings), std::move(*fieldnorms), std::move(bm25),
                                    segment_average);
}

FendraResult<std::optional<TermInfo>> TermWeight::term_info(const SegmentReader& reader) const {
    if (m_term_infos)
        for (const auto& [segment, info] : *m_term_infos)
            if (segment == reader.segment_id()) return info;
    const auto inverted_index = TRY(reader.inverted_index(m_term.field()));
    return TRY(inverted_index->get_term_info(m_term));
}

FendraResult<std::unique_ptr<Scorer>> TermWeight::scorer(const SegmentReader& reader, float boost) const {
    // Moved once, from the result into its box (a scorer carries two 512-byte slot arrays).
    FendraResult<TermScorer> s = specialized_scorer(reader, boost);
    if (!s) return std::unexpected(std::move(s).error());
    return std::make_unique<TermScorer>(std::move(*s));
}

FendraResult<Explanation> TermWeight::explain(const SegmentReader& reader, DocId doc) const {
    TermScorer s = TRY(specialized_scorer(reader, 1.0f));
    if (s.doc() > doc || s.seek(doc) != doc) return std::unexpected(does_not_match(doc));
    Explanation explanation = s.bm25().explain(s.fieldnorm_id(), s.term_freq());
    explanation.add_context("Term=" + term_debug(m_term).value_or("Term(?)"));
    return explanation;
}

FendraResult<std::uint32_t> TermWeight::count(const SegmentReader& reader) const {
    if (const auto& alive = reader.alive_bitset()) {
        TermScorer s = TRY(specialized_scorer(reader, 1.0f));
        return s.count(*alive);
    }
    const auto inverted_index = TRY(reader.inverted_index(m_term.field()));
    return TRY(inverted_index->doc_freq(m_term));
}

FendraResult<void> TermWeight::for_each(const SegmentReader& reader, const ScoredDocCallback& callback) const {
    TermScorer s = TRY(specialized_scorer(reader, 1.0f));
    run_for_each(s, callback);
    return {};
}

FendraResult<void> TermWeight::for_each_no_score(const SegmentReader& reader, const DocRunCallback& callback) const {
    TermScorer s = TRY(specialized_scorer(reader, 1.0f));
    run_for_each_no_score(s, callback);
    return {};
}

FendraResult<void> TermWeight::for_each_pruning(Score threshold, const SegmentReader& reader,
                                                const PruningCallback& callback) const {
    // A segment without the term has nothing to visit: no scorer is built (a rare term is absent from most).
    const std::optional<TermInfo> info = TRY(term_info(reader));
    if (!info) return {};
    // A list shorter than one block has no block bounds to skip by: it is decoded at once and every document
    // scored, with no cursor. The callback sees what block_wand_single shows it: each document whose score is
    // above the threshold of the moment, in order.
    if (info->doc_freq < kCompressionBlockSize && m_record_option != IndexRecordOption::WithFreqsAndPositions) {
        const Field field = m_term.field();
        const auto inverted_index = TRY(reader.inverted_index(field));
        std::optional<FieldNormReader> fieldnorms;
        if (m_scoring_enabled) fieldnorms = TRY(reader.fieldnorms_readers().get_field(field));
        if (!fieldnorms) fieldnorms = FieldNormReader::constant(reader.max_doc(), 1);
        BlockSegmentPostings::ShortList list;
        const std::uint32_t n = TRY(inverted_index->read_short_postings(*info, m_record_option, list));
        for (std::uint32_t i = 0; i < n; ++i) {
            const DocId d = list.docs[i];
            const Score s = m_bm25.score(fieldnorms->fieldnorm_id(d), list.freqs[i]);
            if (s > threshold) threshold = callback(d, s);
        }
        return {};
    }
    TermScorer s = TRY(specialized_scorer(reader, 1.0f));
    block_wand_single(std::move(s), threshold, callback);
    return {};
}

}  // namespace fendra
