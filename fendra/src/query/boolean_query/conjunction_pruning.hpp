#pragma once
// The top-k loop of a conjunction of words. The rarest word's own score plus the other words' bounds caps a
// document's score, so a document of the rarest list that cannot beat the threshold is passed over without seeking
// the other lists to it. Once the top k are full, most of the rarest word's documents score too low for the
// frequent words (small idfs) to lift them above the threshold, and the seeks into the long lists were most of the
// loop's time. A document that holds the second rarest word too is bounded again with that word's own score before
// the longer lists are sought: of the three-word queries of the peer harness, three in four such candidates stop
// there, and the seeks they save mostly decoded a new block of a long list.
#include "fendra/src/query/intersection.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

// Reports to the callback exactly what run_for_each_pruning over the intersection would: each common document
// whose score is strictly above the threshold of the moment, in order, with the same score bits.
void conjunction_pruning(TermIntersection& conjunction, Score threshold, const PruningCallback& callback);

}  // namespace fendra
