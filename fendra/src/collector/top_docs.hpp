#pragma once
// TopDocs: the `limit` best-scoring documents of a search, best first; equal scores rank by ascending address, so
// results are deterministic. Each segment runs the weight's pruning driver from the lowest float: once the buffer
// is full the driver only reports documents that beat the worst kept one, and the threshold never goes down.
// Deleted documents are skipped.
#include <cstddef>
#include <cstdint>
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

class TopDocs {
public:
    using Fruit = std::vector<ScoredDoc>;
    using Result = std::vector<ScoredDoc>;

    explicit TopDocs(std::size_t limit) : m_limit(limit) {}
    [[nodiscard]] std::size_t limit() const noexcept { return m_limit; }

    // The segment's best documents, best first.
    [[nodiscard]] FendraResult<Fruit> collect_segment(const Weight& weight, std::uint32_t segment_ord,
                                                      const SegmentReader& reader) const;
    [[nodiscard]] FendraResult<Result> merge_fruits(std::vector<Fruit> fruits) const;

private:
    std::size_t m_limit;
};

}  // namespace fendra
