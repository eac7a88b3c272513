/*
 * Answers a disjunction of terms in two ways, as ranked hits and as an exact count. Both entry
 * points first drop repeated terms, and then usually build one weight per term that serves all
 * segments. The ranked path hands segment ordinals to the searcher's executor, prunes within each
 * segment and merges the partial results. The counting path visits segments one after another and
 * gathers matches in a bit set.
 */
#include "fendra/src/collector/any_term_search.hpp"

#include <algorithm>

#include "fendra-common/src/bitset.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/core/postings_pass.hpp"
#include "fendra/src/core/searcher.hpp"
#include "fendra/src/query/boolean_query/block_wand.hpp"
#include "fendra/src/query/term_query.hpp"

namespace fendra {

namespace {

// Keeps the first occurrence of each term, in input order. Without this, a term given twice would
// add its score twice. The scan is quadratic in the number of terms.
std::vector<Term> distinct(std::span<const Term> terms) {
    std::vector<Term> out;
    for (const Term& t : terms)
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

FendraResult<std::vector<TermWeight>> weights_of(std::span<const Term> terms, const ScoringContext& context) {
    std::vector<TermWeight> weights;
    weights.reserve(terms.size());
    for (const Term& t : terms)
        weights.push_back(TRY(TermQuery(t, IndexRecordOption::WithFreqs).build_weight(context)));
    return weights;
}

}  // namespace

FendraResult<std::vector<ScoredDoc>> search_any_term(const Searcher& searcher, std::span<const Term> terms,
                                                     std::size_t limit) {
    const std::vector<Term> unique = distinct(terms);
    // Returning here means the collector is never built with a limit of 0.
    if (unique.empty() || limit == 0) return std::vector<ScoredDoc>{};
    const std::vector<TermWeight> weights = TRY(weights_of(unique, ScoringContext::enabled(searcher)));
    const TopDocs collector(limit);
    // One floor serves the whole search: each segment's collection gets its address, so it must
    // outlive the map call below.
    ScoreFloor floor;
    std::vector<std::uint32_t> ordinals(searcher.segment_readers().size());
    for (std::uint32_t i = 0; i < ordinals.size(); ++i) ordinals[i] = i;
    const auto collect = [&](std::uint32_t ord, const SegmentReader& reader) -> FendraResult<TopDocs::Fruit> {
        // Most segments of a many-segment index hold none of a rare query's terms: nothing to open there.
        bool any = false;
        // Once one term is found, the short circuit skips the remaining lookups. A failed lookup
        // ends this segment with the error.
        for (const TermWeight& w : weights) any = any || TRY(w.term_info(reader)).has_value();
        if (!any) return TopDocs::Fruit{};
        if (weights.size() == 1)
            return collector.collect_segment_with(
                ord, reader,
                [&](Score threshold, const PruningCallback& admit) {
                    return weights.front().for_each_pruning(threshold, reader, admit);
                },
                &floor);
        return collector.collect_segment_with(
            ord, reader, [&](Score threshold, const PruningCallback& admit) -> FendraResult<void> {
                std::vector<TermScorer> scorers;
                scorers.reserve(weights.size());
                for (const TermWeight& w : weights) {
                    TermScorer s = TRY(w.specialized_scorer(reader, 1.0f));
                    // A scorer that starts at kTerminated has no document here, so there can be
                    // fewer scorers than weights: with three terms of which one occurs in the
                    // segment, the single-scorer loop runs.
                    if (s.doc() != kTerminated) scorers.push_back(std::move(s));
                }
                if (scorers.size() == 1) {
                    block_wand_single(std::move(scorers.front()), threshold, admit);
                } else {
                    block_wand(std::move(scorers), threshold, admit);
                }
                return {};
            },
            &floor);
    };
    auto fruits = TRY(searcher.executor().map<TopDocs::Fruit>(
        [&](std::uint32_t ord) {
            const SegmentReader& reader = searcher.segment_reader(ord);
            return checked_postings_pass(reader, [&] { return collect(ord, reader); });
        },
        ordinals));
    return collector.merge_segment_results(std::move(fruits));
}

FendraResult<std::uint64_t> count_any_term(const Searcher& searcher, std::span<const Term> terms) {
    const std::vector<Term> unique = distinct(terms);
    // Basic is enough because counting needs no frequencies. An empty list goes on below, sets no
    // bits and gives 0.
    if (unique.size() == 1) return TermQuery(unique.front(), IndexRecordOption::Basic).count(searcher);
    const std::vector<TermWeight> weights =
        TRY(weights_of(unique, ScoringContext::disabled(searcher.schema(), &searcher)));
    std::uint64_t total = 0;
    for (const auto& reader : searcher.segment_readers()) {
        // The set makes a document shared by several terms count once: runs {1, 4} and {4, 7} give
        // 3, not 4. It is new for each segment because document ids restart there.
        BitSet matched = BitSet::with_max_value(reader->max_doc());
        TRY(checked_postings_pass(*reader, [&]() -> FendraResult<void> {
            for (const TermWeight& w : weights)
                TRY(w.for_each_no_score(*reader, [&](std::span<const DocId> run) {
                    for (DocId d : run)
                        if (!reader->is_deleted(d)) matched.insert(d);
                }));
            return {};
        }));
        total += matched.len();
    }
    return total;
}

}  // namespace fendra
