/*
 * Picks the concrete intersection type for a list of scorers. The list is sorted by size hint and
 * aligned before any child is moved out, because the intersection types built here take their
 * children in that order and already on a common document.
 */
#include "fendra/src/query/intersection.hpp"

#include <algorithm>

#include "fendra/src/query/term_scorer.hpp"

namespace fendra {

std::unique_ptr<Scorer> intersect_scorers(std::vector<std::unique_ptr<Scorer>> scorers) {
    if (scorers.empty()) return std::make_unique<EmptyScorer>();
    // Given back where it stands, even when it is already at its end.
    if (scorers.size() == 1) return std::move(scorers.front());
    sort_by_size_hint(scorers);
    if (align_to_common_doc(std::span<std::unique_ptr<Scorer>>(scorers)) == kTerminated)
        return std::make_unique<EmptyScorer>();
    // All term scorers (a conjunction of words): every child by value, so the seeks of the others inline too.
    if (std::ranges::all_of(scorers, [](const auto& s) { return s->template as<TermScorer>() != nullptr; })) {
        // At least two scorers remain here, so size() - 2 cannot wrap; with exactly two, rest
        // stays empty.
        std::vector<TermScorer> rest;
        rest.reserve(scorers.size() - 2);
        for (std::size_t i = 2; i < scorers.size(); ++i) rest.push_back(std::move(*scorers[i]->as<TermScorer>()));
        return TermIntersection::boxed_from_aligned(std::move(*scorers[0]->as<TermScorer>()),
                                                    std::move(*scorers[1]->as<TermScorer>()), std::move(rest));
    }
    // Moves only the tail; slots 0 and 1 still own their scorers, which the lines below read.
    std::vector<std::unique_ptr<Scorer>> rest(std::make_move_iterator(scorers.begin() + 2),
                                              std::make_move_iterator(scorers.end()));
    // Both leading children share one type parameter, so a single term scorer among them is not
    // enough and the generic form is used.
    TermScorer* rarest = scorers[0]->as<TermScorer>();
    TermScorer* second = scorers[1]->as<TermScorer>();
    if (rarest && second)
        return Intersection<TermScorer, std::unique_ptr<Scorer>>::boxed_from_aligned(
            std::move(*rarest), std::move(*second), std::move(rest));
    return std::make_unique<Intersection<std::unique_ptr<Scorer>>>(Intersection<std::unique_ptr<Scorer>>::from_aligned(
        std::move(scorers[0]), std::move(scorers[1]), std::move(rest)));
}

}  // namespace fendra
