#include "fendra-columnar/src/column_values/u128_based/compact_space/build_compact_space.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "fendra-common/src/fatal.hpp"

namespace fendra::columnar {
namespace {

constexpr u128 kU128Max = ~u128{0};

struct Gap {
    u128 start = 0;
    u128 end = 0;  // inclusive
    [[nodiscard]] u128 size() const noexcept { return end - start + 1; }
};

unsigned significant_bits(u128 v) noexcept {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    const auto low = static_cast<std::uint64_t>(v);
    if (high != 0) return 128u - static_cast<unsigned>(__builtin_clzll(high));
    if (low != 0) return 64u - static_cast<unsigned>(__builtin_clzll(low));
    return 0;
}

// A binary max-heap of gaps keyed by size alone. The sift rules are fixed (not those of whichever library heap is at
// hand) because among gaps of equal size they decide which are popped first, and with them which gaps a commit cuts
// and so the bytes of the column.
class GapHeap {
public:
    void push(Gap g) {
        m_data.push_back(g);
        sift_up(m_data.size() - 1);
    }
    [[nodiscard]] bool empty() const noexcept { return m_data.empty(); }
    Gap pop() {
        const Gap last = m_data.back();
        m_data.pop_back();
        if (m_data.empty()) return last;
        const Gap top = m_data.front();
        // The last element takes the root's place: move the hole from the root down to a leaf, always to the larger
        // child (the right one on a tie), place the element there and let it climb back.
        const std::size_t end = m_data.size();
        std::size_t hole = 0;
        std::size_t child = 1;
        while (end >= 2 && child <= end - 2) {
            if (m_data[child].size() <= m_data[child + 1].size()) ++child;
            m_data[hole] = m_data[child];
            hole = child;
            child = 2 * hole + 1;
        }
        if (child == end - 1) {
            m_data[hole] = m_data[child];
            hole = child;
        }
        m_data[hole] = last;
        sift_up(hole);
        return top;
    }

private:
    // Moves the element at pos up while its parent is strictly smaller.
    void sift_up(std::size_t pos) {
        const Gap g = m_data[pos];
        while (pos > 0) {
            const std::size_t parent = (pos - 1) / 2;
            if (g.size() <= m_data[parent].size()) break;
            m_data[pos] = m_data[parent];
            pos = parent;
        }
        m_data[pos] = g;
    }

    std::vector<Gap> m_data;
};

}  // namespace

IoResult<CompactSpace> build_compact_space(std::span<const u128> distinct_values, std::uint32_t num_values,
                                           std::uint64_t gap_cost_bits) {
    if (distinct_values.empty()) return compact_space_from_runs({{0, 0}});

    GapHeap heap;
    for (std::size_t i = 1; i < distinct_values.size(); ++i) {
        const u128 a = distinct_values[i - 1];
        const u128 b = distinct_values[i];
        if (b - a - 1 >= 3) heap.push({a + 1, b - 1});
    }
    const u128 min = distinct_values.front();
    const u128 max = distinct_values.back();
    // Saturates only for min 0 and max 2^128 - 1, where the true amplitude 2^128 has no u128.
    u128 amplitude = (min == 0 && max == kU128Max) ? kU128Max : max - min + 1;

    std::vector<Gap> cuts;
    if (min > 0) cuts.push_back({0, min - 1});
    if (max < kU128Max) cuts.push_back({max + 1, kU128Max});

    unsigned amplitude_bits = significant_bits(amplitude);
    std::vector<Gap> staged;
    u128 staged_sum = 0;
    while (!heap.empty()) {
        const Gap g = heap.pop();
        staged.push_back(g);
        staged_sum += g.size();
        const u128 new_amplitude = amplitude - staged_sum;
        const unsigned new_bits = significant_bits(new_amplitude);
        if (new_bits == amplitude_bits) continue;
        const std::uint64_t cost = static_cast<std::uint64_t>(staged.size()) * gap_cost_bits;
        const std::uint64_t saved = static_cast<std::uint64_t>(amplitude_bits - new_bits) * num_values;
        if (amplitude_bits <= 32 && cost >= saved) continue;
        cuts.insert(cuts.end(), staged.begin(), staged.end());
        staged.clear();
        staged_sum = 0;
        amplitude = new_amplitude;
        amplitude_bits = new_bits;
    }
    if (amplitude_bits > 32) {
        return std::unexpected(IoError::invalid_input(
            "compact space: the column's values need 2^32 or more codes, more than 32-bit codes hold"));
    }

    std::sort(cuts.begin(), cuts.end(), [](const Gap& x, const Gap& y) { return x.start < y.start; });
    for (std::size_t i = 1; i < cuts.size(); ++i) {
        FENDRA_CHECK(cuts[i - 1].end < cuts[i].start, "overlapping or adjacent ranges detected");
    }
    // The covered runs are the complement of the cuts within 0..=2^128-1.
    std::vector<std::pair<u128, u128>> runs;
    if (cuts.empty()) return compact_space_from_runs({{0, 0}});
    if (cuts.front().start > 0) runs.push_back({0, cuts.front().start - 1});
    for (std::size_t i = 1; i < cuts.size(); ++i) runs.push_back({cuts[i - 1].end + 1, cuts[i].start - 1});
    if (cuts.back().end < kU128Max) runs.push_back({cuts.back().end + 1, kU128Max});
    return compact_space_from_runs(runs);
}

}  // namespace fendra::columnar
