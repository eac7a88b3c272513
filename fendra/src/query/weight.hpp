#pragma once
// Weight: a query bound to one searcher and one scoring decision; every corpus statistic is fixed in it. It gives a
// scorer per segment and whole-segment drivers that run a scorer to its end. Immutable: the same weight serves
// several segments on several threads at once, and each driver call builds its own scorer.
//
// The drivers always score with boost 1.0; a boost reaches scores only through scorer().
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/query/explanation.hpp"
#include "fendra/src/query/scorer.hpp"

namespace fendra {

class SegmentReader;

using ScoredDocCallback = std::function<void(DocId, Score)>;
// A run of at most 64 ids; the last run may be empty.
using DocRunCallback = std::function<void(std::span<const DocId>)>;
// Gives the score a later document must strictly exceed to be reported.
using PruningCallback = std::function<Score(DocId, Score)>;

class Weight {
public:
    virtual ~Weight() = default;

    // A scorer on its first document.
    [[nodiscard]] virtual FendraResult<std::unique_ptr<Scorer>> scorer(const SegmentReader& reader,
                                                                       float boost) const = 0;
    [[nodiscard]] virtual FendraResult<Explanation> explain(const SegmentReader& reader, DocId doc) const = 0;
    // Matching alive documents.
    [[nodiscard]] virtual FendraResult<std::uint32_t> count(const SegmentReader& reader) const;
    [[nodiscard]] virtual FendraResult<void> for_each(const SegmentReader& reader,
                                                      const ScoredDocCallback& callback) const;
    // Runs of 64 ids, then the shorter last run (empty when the documents end on a multiple of 64).
    [[nodiscard]] virtual FendraResult<void> for_each_no_score(const SegmentReader& reader,
                                                               const DocRunCallback& callback) const;
    // Reports the documents whose score is strictly above the threshold (a NaN never is); the callback's result
    // becomes the threshold from then on. Specialised weights skip what cannot beat it.
    [[nodiscard]] virtual FendraResult<void> for_each_pruning(Score threshold, const SegmentReader& reader,
                                                              const PruningCallback& callback) const;
};

// The invalid-argument error of every explain asked about a document that does not match:
// "Document #(<id>) does not match".
[[nodiscard]] FendraError does_not_match(DocId doc);

// The drivers' loops over any doc set or scorer; the specialised weights reuse them on a concrete scorer, whose
// calls the compiler then makes directly.
template <typename S>
void run_for_each(S& scorer, const ScoredDocCallback& callback) {
    for (DocId d = scorer.doc(); d != kTerminated; d = scorer.advance()) callback(d, scorer.score());
}

template <typename S>
void run_for_each_no_score(S& docs, const DocRunCallback& callback) {
    DocId buffer[kDocBufferLen];
    for (;;) {
        const std::size_t n = docs.fill_buffer(DocBuffer(buffer, kDocBufferLen));
        callback(std::span<const DocId>(buffer, n));
        if (n != kDocBufferLen) return;
    }
}

template <typename S>
void run_for_each_pruning(S& scorer, Score threshold, const PruningCallback& callback) {
    for (DocId d = scorer.doc(); d != kTerminated; d = scorer.advance()) {
        const Score s = scorer.score();
        if (s > threshold) threshold = callback(d, s);
    }
}

}  // namespace fendra
