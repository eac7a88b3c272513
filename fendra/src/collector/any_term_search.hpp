#pragma once
// "Any of these terms" over one searcher: the top documents holding at least one of the terms, scored by the sum
// of the terms' BM25 scores, and the exact number of such documents. This is what a disjunction of term clauses
// computes; the top documents run block-max WAND on every segment (the single-term loop for one term), so blocks
// whose bounds cannot enter the top `limit` are never decoded.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fendra/src/collector/top_docs.hpp"
#include "fendra/src/error/fendra_error.hpp"

namespace fendra {

class Searcher;
class Term;

// Best first, equal scores by address. Each term is weighed on its own; repeated terms count once. A limit of 0
// gives no hits.
[[nodiscard]] FendraResult<std::vector<ScoredDoc>> search_any_term(const Searcher& searcher,
                                                                   std::span<const Term> terms, std::size_t limit);

// Alive documents holding at least one of the terms.
[[nodiscard]] FendraResult<std::uint64_t> count_any_term(const Searcher& searcher, std::span<const Term> terms);

}  // namespace fendra
