#include "fendra/src/query/boolean_query/conjunction_pruning.hpp"

#include <algorithm>
#include <limits>

#include "fendra/src/query/term_scorer.hpp"

namespace fendra {

namespace {

// No score of the scorer is above it. tf / (length factor + tf) lies in (0, 1], so a score lies between 0 and the
// weight, whichever sign the weight has.
Score score_bound(const TermScorer& scorer) noexcept { return std::max(scorer.max_score(), 0.0f); }

}  // namespace

void conjunction_pruning(TermIntersection& conjunction, Score threshold, const PruningCallback& callback) {
    TermScorer& rarest = conjunction.docset(0);
    TermScorer& second = conjunction.docset(1);
    const std::size_t n = conjunction.num_docsets();
    // Summed as the intersection sums the scores: (rarest + second) + (-0.0 + the others in order). Float
    // addition is monotonic, so a bound summed in the same order bounds the sum of scores.
    const Score second_bound = score_bound(second);
    Score rest_bound = -0.0f;
    for (std::size_t k = 2; k < n; ++k) rest_bound += score_bound(conjunction.docset(k));

    DocId d = rarest.doc();
    while (d != kTerminated) {
        // Until the caller has a threshold (its top k not yet full, the lowest score) no bound can be under it:
        // the rarest word's score is not worth computing for every candidate then, often for the whole segment.
        const bool bounded = threshold > std::numeric_limits<Score>::lowest();
        Score rarest_score = 0.0f;
        if (bounded) {
            rarest_score = rarest.score();
            if (!((rarest_score + second_bound) + rest_bound > threshold)) {
                d = rarest.advance();
                continue;
            }
        }
        DocId landed = second.seek(d);
        if (landed == d && n > 2) {
            // With the second word's own score in place of its bound, most candidates that hold both rarest words
            // fall under the threshold already: the longer lists, whose seeks mostly decode a block, are not
            // sought for them.
            if (bounded && !((rarest_score + second.score()) + rest_bound > threshold)) {
                d = rarest.advance();
                continue;
            }
            for (std::size_t k = 2; landed == d && k < n; ++k) landed = conjunction.docset(k).seek(d);
        }
        if (landed != d) {
            d = rarest.seek(landed);
            continue;
        }
        const Score s = conjunction.score();
        if (s > threshold) threshold = callback(d, s);
        d = rarest.advance();
    }
}

}  // namespace fendra
