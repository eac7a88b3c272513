#include "fendra/src/collector/top_docs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fendra-common/src/try.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

FendraResult<TopDocs::Fruit> TopDocs::collect_segment(const Weight& weight, std::uint32_t segment_ord,
                                                      const SegmentReader& reader) const {
    return collect_segment_with(segment_ord, reader, [&](Score threshold, const PruningCallback& admit) {
        return weight.for_each_pruning(threshold, reader, admit);
    });
}

void ScoreFloor::raise(Score score) noexcept {
    Score current = m_value.load(std::memory_order_relaxed);
    while (score > current && !m_value.compare_exchange_weak(current, score, std::memory_order_relaxed)) {
    }
}

FendraResult<TopDocs::Fruit> TopDocs::collect_segment_with(std::uint32_t segment_ord, const SegmentReader& reader,
                                                           const PruningRun& run, ScoreFloor* floor) const {
    Fruit heap;  // a heap whose front is the worst kept document
    if (m_limit == 0) return heap;
    const auto worse_first = [](const ScoredDoc& a, const ScoredDoc& b) { return ranks_before(a, b); };
    const AliveBitSet* alive = reader.alive_bitset() ? &*reader.alive_bitset() : nullptr;
    // Below the floor by one step, so a document scoring exactly the floor is still reported.
    const auto below_floor = [&] { return std::nextafter(floor->load(), -std::numeric_limits<Score>::infinity()); };
    Score threshold = floor ? below_floor() : std::numeric_limits<Score>::lowest();
    TRY(run(threshold, [&](DocId doc, Score score) {
        if (alive && alive->is_deleted(doc)) return threshold;
        // Documents come in ascending order, so one that only ties the worst kept score ranks below it: the
        // driver passes only scores strictly above the threshold, which is exactly the admission rule.
        const ScoredDoc candidate{score, DocAddress{segment_ord, doc}};
        if (heap.size() < m_limit) {
            heap.push_back(candidate);
            std::push_heap(heap.begin(), heap.end(), worse_first);
        } else {
            std::pop_heap(heap.begin(), heap.end(), worse_first);
            heap.back() = candidate;
            std::push_heap(heap.begin(), heap.end(), worse_first);
        }
        if (heap.size() == m_limit) {
            threshold = std::max(threshold, heap.front().score);
            if (floor) floor->raise(heap.front().score);
        }
        if (floor) threshold = std::max(threshold, below_floor());
        return threshold;
    }));
    std::sort_heap(heap.begin(), heap.end(), worse_first);
    return heap;
}

FendraResult<TopDocs::Result> TopDocs::merge_fruits(std::vector<Fruit> fruits) const {
    Result all;
    for (Fruit& fruit : fruits) all.insert(all.end(), fruit.begin(), fruit.end());
    const std::size_t n = std::min(m_limit, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end(), ranks_before);
    all.resize(n);
    return all;
}

}  // namespace fendra
