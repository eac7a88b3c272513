#pragma once
// TermWeight: a term query bound to its statistics. Its drivers run on the term scorer by value; counting a segment
// without deletes reads only the term dictionary.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "fendra/src/query/bm25.hpp"
#include "fendra/src/query/term_scorer.hpp"
#include "fendra/src/query/weight.hpp"
#include "fendra/src/schema/field_options.hpp"
#include "fendra/src/schema/term.hpp"
#include "fendra/src/segment/segment_id.hpp"
#include "fendra/src/termdict/term_info.hpp"

namespace fendra {

// The term's dictionary entry per segment, as the statistics pass found it; a scorer then needs no second look-up
// (the dominant cost of a rare term over many segments), and skips a segment that lacks the term at once. In the
// searcher's segment order: a handful of entries, found by a short scan without a node per segment.
using TermInfosBySegment = std::vector<std::pair<segment::SegmentId, std::optional<TermInfo>>>;

class TermWeight final : public Weight {
public:
    // record_option: the query's own with scoring enabled, docs only without.
    TermWeight(Term term, IndexRecordOption record_option, Bm25Weight bm25, bool scoring_enabled,
               std::shared_ptr<const TermInfosBySegment> term_infos = nullptr)
        : m_term(std::move(term)), m_record_option(record_option), m_bm25(std::move(bm25)),
          m_scoring_enabled(scoring_enabled), m_term_infos(std::move(term_infos)) {}

    [[nodiscard]] FendraResult<TermScorer> specialized_scorer(const SegmentReader& reader, float boost) const;
    // The term's dictionary entry in the segment (none where it is absent), from the statistics pass when known.
    [[nodiscard]] FendraResult<std::optional<TermInfo>> term_info(const SegmentReader& reader) const;

    [[nodiscard]] FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                               float boost) const override;
    [[nodiscard]] FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const override;
    [[nodiscard]] FendraResult<std::uint32_t> count(const SegmentReader& reader) const override;
    [[nodiscard]] FendraResult<void> for_each(const SegmentReader& reader,
                                              const ScoredDocCallback& callback) const override;
    [[nodiscard]] FendraResult<void> for_each_no_score(const SegmentReader& reader,
                                                       const DocRunCallback& callback) const override;
    [[nodiscard]] FendraResult<void> for_each_pruning(Score threshold, const SegmentReader& reader,
                                                      const PruningCallback& callback) const override;

    [[nodiscard]] const Term& term() const noexcept { return m_term; }
    [[nodiscard]] const Bm25Weight& bm25() const noexcept { return m_bm25; }
    [[nodiscard]] IndexRecordOption record_option() const noexcept { return m_record_option; }
    [[nodiscard]] bool scoring_enabled() const noexcept { return m_scoring_enabled; }

private:
    Term m_term;
    IndexRecordOption m_record_option;
    Bm25Weight m_bm25;  // not boosted
    bool m_scoring_enabled;
    std::shared_ptr<const TermInfosBySegment> m_term_infos;  // may be null
};

}  // namespace fendra
