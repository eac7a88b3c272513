/*
 * Gives queries their default way to explain a document and to count matches. Both first bind the
 * query to a weight, with scoring for an explanation and without it for a count, then run that
 * weight inside checked_postings_pass, one pass per segment.
 */
#include "fendra/src/query/query.hpp"

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/postings_pass.hpp"
#include "fendra/src/core/searcher.hpp"

namespace fendra {

const char* occur_debug(Occur occur) noexcept {
    switch (occur) {
        case Occur::Should: return "Should";
        case Occur::Must: return "Must";
        case Occur::MustNot: return "MustNot";
    }
    return "Should";
}

FendraResult<Explanation> Query::explain(const Searcher& searcher, DocAddress address) const {
    const std::unique_ptr<Weight> w = TRY(weight(ScoringContext::enabled(searcher)));
    const SegmentReader& reader = searcher.segment_reader(address.segment_ord);
    return checked_postings_pass(reader, [&] { return w->explain(reader, address.doc_id); });
}

FendraResult<std::uint64_t> Query::count(const Searcher& searcher) const {
    const std::unique_ptr<Weight> w = TRY(weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    std::uint64_t total = 0;
    // An error in one segment ends the count, so a partial total is never returned. Segments with
    // 3, 0 and 5 matches give 8.
    for (const auto& reader : searcher.segment_readers())
        total += TRY(checked_postings_pass(*reader, [&] { return w->count(*reader); }));
    return total;
}

void Query::query_terms(const QueryTermVisitor&) const {}

}  // namespace fendra
