#pragma once
// CorpusStatistics: the corpus-wide counts BM25 is built from. The searcher answers them over all its segments;
// deleted documents are counted, so a term's document frequency never exceeds the number of documents.
#include <cstdint>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra {

class Term;

class CorpusStatistics {
public:
    virtual ~CorpusStatistics() = default;
    // Tokens indexed in the field over every segment.
    [[nodiscard]] virtual FendraResult<std::uint64_t> total_tokens(Field field) const = 0;
    // The sum of max_doc over every segment.
    [[nodiscard]] virtual FendraResult<std::uint64_t> total_docs() const = 0;
    // Documents holding the term, summed over every segment (0 where it is absent).
    [[nodiscard]] virtual FendraResult<std::uint64_t> doc_frequency(const Term& term) const = 0;
};

}  // namespace fendra
