/*
 * Binds a context to a searcher held by pointer, so the searcher must outlive it.
 */
#include "fendra/src/query/scoring_context.hpp"

#include "fendra/src/core/searcher.hpp"

namespace fendra {

ScoringContext ScoringContext::enabled(const Searcher& searcher) {
    return ScoringContext(&searcher, &searcher, searcher.schema());
}

}  // namespace fendra
