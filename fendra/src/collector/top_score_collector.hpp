#pragma once
// TopScoreCollector: the `limit` best-scoring documents of a search after skipping the `offset` best, best first.
// Equal scores rank by ascending address (the earlier segment, then the smaller doc id) and NaN scores after every
// number, so results are deterministic and every sort sees a strict weak order.
//
// Two phases. Per segment, the weight's pruning loop feeds a TopNBuffer (top_n = limit + offset) and gets the
// buffer's threshold back after every accepted document, so it can skip what cannot beat it; deleted documents are
// never pushed. Then the segments' lists are merged, in segment order, through one more buffer. The collector only
// holds two counts, so the per-segment tasks share it without a lock.
//
//   const auto hits = TRY(searcher.search(query, TopScoreCollector(10).and_offset(20)));
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fendra/src/collector/top_collector.hpp"
#include "fendra/src/core/doc_address.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/query/explanation.hpp"

namespace fendra {

class SegmentReader;
class Weight;

struct ScoredDoc {
    Score score;
    DocAddress address;
    friend bool operator==(const ScoredDoc&, const ScoredDoc&) = default;
};

// a ranks before b in a result list: a higher score, NaN after every number, then the lower address.
[[nodiscard]] bool ranks_before(const ScoredDoc& a, const ScoredDoc& b) noexcept;

// The threshold a pruning loop starts from and gets back while nothing is known: the lowest finite float, so a
// document scoring -inf is never reported by the loop.
inline constexpr Score kLowestScore = std::numeric_limits<Score>::lowest();

// The lowest score the final top documents of one search can hold, as far as the segments collected so far show:
// once some segment's buffer has set a threshold, at least top_n of its documents reach it, so every later segment
// (or one running beside it) need only look at documents that reach it too. Raised only; shared between threads.
class ScoreFloor {
public:
    [[nodiscard]] Score load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    // A NaN never raises it.
    void raise(Score score) noexcept;

private:
    std::atomic<Score> m_value{kLowestScore};
};

class TopScoreCollector {
public:
    using Fruit = std::vector<ScoredDoc>;
    using Result = std::vector<ScoredDoc>;

    // A limit of 0 is a caller's fault: the process stops with "Limit must be strictly greater than 0.".
    explicit TopScoreCollector(std::size_t limit);

    // The same collector skipping the `offset` best documents.
    [[nodiscard]] TopScoreCollector and_offset(std::size_t offset) const;
    // Ranks by the first value of a fast field instead of the score (top_collector.hpp), same limit and offset.
    template <FastFieldValue T>
    [[nodiscard]] TopFieldCollector<T> order_by_fast_field(std::string field_name, FieldOrder order) const {
        return TopFieldCollector<T>(std::move(field_name), order, m_limit, m_offset);
    }

    [[nodiscard]] std::size_t limit() const noexcept { return m_limit; }
    [[nodiscard]] std::size_t offset() const noexcept { return m_offset; }

    // The segment's best limit + offset documents, best first, or the pruning loop's error.
    [[nodiscard]] FendraResult<Fruit> collect_from_segment(const Weight& weight, std::uint32_t segment_ord,
                                                           const SegmentReader& reader) const;
    // The same over any pruning loop: `run` gets the starting threshold and the admission callback.
    using PruningRun =
        std::function<FendraResult<void>(Score threshold, const std::function<Score(std::uint32_t, Score)>& admit)>;
    // With a floor shared by the segments of one search, the loop never gets a threshold below the floor (one
    // step under it: a document that only equals the floor may still win on its address), so results are the
    // same and later segments skip more.
    [[nodiscard]] FendraResult<Fruit> collect_segment_with(std::uint32_t segment_ord, const SegmentReader& reader,
                                                           const PruningRun& run, ScoreFloor* floor = nullptr) const;
    // Merges the per-segment lists, given in segment order, into the final list; never fails.
    [[nodiscard]] FendraResult<Result> merge_segment_results(std::vector<Fruit> fruits) const;

private:
    TopScoreCollector(std::size_t limit, std::size_t offset) : m_limit(limit), m_offset(offset) {}

    std::size_t m_limit;
    std::size_t m_offset = 0;
};

}  // namespace fendra
