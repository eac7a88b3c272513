#pragma once
// TopDocs: the `limit` best-scoring documents of a search, best first; equal scores rank by ascending address, so
// results are deterministic. Each segment runs the weight's pruning driver from the lowest float: once the buffer
// is full the driver only reports documents that beat the worst kept one, and the threshold never goes down.
// Deleted documents are skipped.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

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

// a ranks before b: higher score, then lower address.
[[nodiscard]] inline bool ranks_before(const ScoredDoc& a, const ScoredDoc& b) noexcept {
    if (a.score != b.score) return a.score > b.score;
    return a.address < b.address;
}

// The lowest score the final top documents of one search can hold, as far as the segments collected so far show:
// once some segment has kept `limit` documents, their worst score is a floor, and every later segment (or one
// running beside it) need only look at documents that reach it. Raised only; safe to share between threads.
class ScoreFloor {
public:
    [[nodiscard]] Score load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    void raise(Score score) noexcept;

private:
    std::atomic<Score> m_value{std::numeric_limits<Score>::lowest()};
};

class TopDocs {
public:
    using Fruit = std::vector<ScoredDoc>;
    using Result = std::vector<ScoredDoc>;

    explicit TopDocs(std::size_t limit) : m_limit(limit) {}
    [[nodiscard]] std::size_t limit() const noexcept { return m_limit; }

    // The segment's best documents, best first.
    [[nodiscard]] FendraResult<Fruit> collect_segment(const Weight& weight, std::uint32_t segment_ord,
                                                      const SegmentReader& reader) const;
    // The same over any pruning loop: `run` gets the starting threshold and the admission callback.
    using PruningRun =
        std::function<FendraResult<void>(Score threshold, const std::function<Score(std::uint32_t, Score)>& admit)>;
    // With a floor shared by the segments of one search, a segment starts from the floor instead of the lowest
    // float. Documents that only equal the floor still pass (they may win on address), so results are the same.
    [[nodiscard]] FendraResult<Fruit> collect_segment_with(std::uint32_t segment_ord, const SegmentReader& reader,
                                                           const PruningRun& run, ScoreFloor* floor = nullptr) const;
    [[nodiscard]] FendraResult<Result> merge_fruits(std::vector<Fruit> fruits) const;

private:
    std::size_t m_limit;
};

}  // namespace fendra
