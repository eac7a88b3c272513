#pragma once
// The two top-k loops that use the collector's threshold to skip postings: block_wand over a disjunction of term
// scorers (weak AND with per-block upper bounds) and block_wand_single for one term. A block of 128 postings is
// decoded only when its bound, with the others in view, can beat the threshold; a document is reported only when
// its own score is strictly above it.
#include <vector>

#include "fendra/src/query/term_scorer.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

// Consumes the scorers. Scores are summed in the working list's order (ascending doc, stable), so a document's
// score may differ in the last bit from a sum in another order.
void block_wand(std::vector<TermScorer> scorers, Score threshold, const PruningCallback& callback);

void block_wand_single(TermScorer scorer, Score threshold, const PruningCallback& callback);

}  // namespace fendra
