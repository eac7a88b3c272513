#include "fendra/src/collector/top_score_collector.hpp"

#include <cmath>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/collector/top_n_buffer.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/weight.hpp"

namespace fendra {

namespace {

// A pruning loop reports only scores strictly above its threshold, and nothing is above a NaN: a NaN threshold
// (the buffer's when every entry it dropped was NaN) would silently end the collection. Hand it the lowest score
// instead; the buffer itself still drops what ranks after its threshold.
Score loop_threshold(const std::optional<Score>& threshold) noexcept {
    if (!threshold || std::isnan(*threshold)) return kLowestScore;
    return *threshold;
}

}  // namespace

bool ranks_before(const ScoredDoc& a, const ScoredDoc& b) noexcept {
    constexpr ScoreDescending order;
    if (order.before(a.score, b.score)) return true;
    if (order.before(b.score, a.score)) return false;
    return a.address < b.address;
}

void ScoreFloor::raise(Score score) noexcept {
    Score current = m_value.load(std::memory_order_relaxed);
    while (score > current && !m_value.compare_exchange_weak(current, score, std::memory_order_relaxed)) {
    }
}

TopScoreCollector::TopScoreCollector(std::size_t limit) : m_limit(limit) {
    FENDRA_CHECK(limit > 0, "Limit must be strictly greater than 0.");
}

TopScoreCollector TopScoreCollector::and_offset(std::size_t offset) const { return {m_limit, offset}; }

FendraResult<TopScoreCollector::Fruit> TopScoreCollector::collect_from_segment(const Weight& weight,
                                                                               std::uint32_t segment_ord,
                                                                               const SegmentReader& reader) const {
    return collect_segment_with(segment_ord, reader, [&](Score threshold, const PruningCallback& admit) {
        return weight.for_each_pruning(threshold, reader, admit);
    });
}

FendraResult<TopScoreCollector::Fruit> TopScoreCollector::collect_segment_with(std::uint32_t segment_ord,
                                                                               const SegmentReader& reader,
                                                                               const PruningRun& run,
                                                                               ScoreFloor* floor) const {
    TopNBuffer<Score, DocId, ScoreDescending> buffer(m_limit + m_offset);
    const AliveBitSet* alive = reader.alive_bitset() ? &*reader.alive_bitset() : nullptr;
    // With deleted documents the buffer starts from the lowest finite score, so a -inf score never enters it;
    // without, it has no threshold until its first truncation.
    if (alive) buffer.set_threshold(kLowestScore);
    // One step under the floor, so a document scoring exactly the floor is still reported.
    const auto with_floor = [&](Score threshold) {
        if (!floor) return threshold;
        return std::max(threshold, std::nextafter(floor->load(), -std::numeric_limits<Score>::infinity()));
    };
    Score last_threshold = with_floor(kLowestScore);
    TRY(run(last_threshold, [&](DocId doc, Score score) {
        if (alive && alive->is_deleted(doc)) return last_threshold;
        buffer.push(score, doc);
        const Score threshold = loop_threshold(buffer.threshold());
        if (floor && buffer.threshold()) floor->raise(threshold);
        last_threshold = with_floor(threshold);
        return last_threshold;
    }));
    Fruit fruit;
    auto sorted = std::move(buffer).into_sorted();
    fruit.reserve(sorted.size());
    for (const auto& entry : sorted) fruit.push_back(ScoredDoc{entry.key, DocAddress{segment_ord, entry.doc}});
    return fruit;
}

FendraResult<TopScoreCollector::Result> TopScoreCollector::merge_segment_results(std::vector<Fruit> fruits) const {
    TopNBuffer<Score, DocAddress, ScoreDescending> buffer(m_limit + m_offset);
    for (const Fruit& fruit : fruits)
        for (const ScoredDoc& hit : fruit) buffer.push(hit.score, hit.address);
    const auto sorted = std::move(buffer).into_sorted();
    Result result;
    if (m_offset >= sorted.size()) return result;
    result.reserve(sorted.size() - m_offset);
    for (auto it = sorted.begin() + static_cast<std::ptrdiff_t>(m_offset); it != sorted.end(); ++it)
        result.push_back(ScoredDoc{it->key, it->doc});
    return result;
}

}  // namespace fendra
