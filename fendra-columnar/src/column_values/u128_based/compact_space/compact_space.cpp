#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space.hpp"

#include <algorithm>

namespace fendra::columnar {

CompactSpace compact_space_from_runs(const std::vector<std::pair<u128, u128>>& runs) {
    CompactSpace space;
    space.ranges.reserve(runs.size());
    std::uint32_t code = 1;
    for (const auto& [start, end] : runs) {
        space.ranges.push_back({start, end, code});
        // The length is taken on its low 32 bits: 2^128 values would not fit a u128 either.
        code += static_cast<std::uint32_t>(end - start) + 1u;
    }
    return space;
}

std::uint32_t compact_space_amplitude(const CompactSpace& space) noexcept {
    if (space.ranges.empty()) return 0;
    const CoveredRange& last = space.ranges.back();
    return last.first_code + static_cast<std::uint32_t>(last.end - last.start);
}

std::expected<std::uint32_t, GapPosition> compact_space_u128_to_compact(const CompactSpace& space,
                                                                        u128 value) noexcept {
    const auto& ranges = space.ranges;
    // First range whose start is above the value; the one before it is the only range that can hold the value.
    const auto above = std::upper_bound(ranges.begin(), ranges.end(), value,
                                        [](u128 v, const CoveredRange& r) { return v < r.start; });
    if (above == ranges.begin()) return std::unexpected(GapPosition{0});
    const CoveredRange& r = *(above - 1);
    const auto index = static_cast<std::size_t>(above - ranges.begin()) - 1;
    if (value <= r.end) return r.first_code + static_cast<std::uint32_t>(value - r.start);
    return std::unexpected(GapPosition{index + 1});
}

}  // namespace fendra::columnar
