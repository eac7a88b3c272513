#pragma once
// The compact space of a 128-bit column: the runs of the number line that hold its values (covered ranges), numbered
// with consecutive u32 codes from 1. IPv6 addresses of one column are few and clustered far apart, so numbering only
// the covered runs lets each value be stored as a code of at most 32 bits instead of a 128-bit offset.
//
// Invariants of a built or opened space: at least one range; ranges ascending, disjoint, each starting after the
// previous one's end; the first range's first code is 1, each next one's is the previous first code plus the previous
// length (low 32 bits, wrapping). Code 0 is never assigned.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "fendra-common/src/vint.hpp"

namespace fendra::columnar {

struct CoveredRange {
    u128 start = 0;
    u128 end = 0;  // inclusive, end >= start
    std::uint32_t first_code = 0;
    friend bool operator==(const CoveredRange&, const CoveredRange&) = default;
};

struct CompactSpace {
    std::vector<CoveredRange> ranges;
    friend bool operator==(const CompactSpace&, const CompactSpace&) = default;
};

// Where a value that no range covers lies: the number of ranges that end before it (0 to the range count).
struct GapPosition {
    std::size_t ranges_before = 0;
    friend bool operator==(const GapPosition&, const GapPosition&) = default;
};

// Builds the space from ascending, disjoint (start, end) runs, assigning the first codes from 1.
[[nodiscard]] CompactSpace compact_space_from_runs(const std::vector<std::pair<u128, u128>>& runs);

// The code of the last range's end (low 32 bits, wrapping): the codes in use are 1 to the amplitude. 0 when empty.
[[nodiscard]] std::uint32_t compact_space_amplitude(const CompactSpace& space) noexcept;

// The code of a covered value, or the gap position of an uncovered one (position 0 for an empty space).
[[nodiscard]] std::expected<std::uint32_t, GapPosition> compact_space_u128_to_compact(const CompactSpace& space,
                                                                                     u128 value) noexcept;

// The value of a code: r.start + (code - r.first_code) with r the range of greatest first code not above it. None for
// code 0 and for an empty space, which have no range.
// Inline: it is the decoding step of every address read. The search is branch-free (conditional moves), because
// the rows of a column jump between ranges at random and a mispredicted branch per halving would cost more than the
// whole rest of the read.
[[nodiscard]] inline std::optional<u128> compact_space_compact_to_u128(const CompactSpace& space,
                                                                      std::uint32_t code) noexcept {
    if (space.ranges.empty()) return std::nullopt;
    const CoveredRange* r = space.ranges.data();
    std::size_t n = space.ranges.size();
    while (n > 1) {
        const std::size_t half = n / 2;
        r = r[half].first_code <= code ? r + half : r;
        n -= half;
    }
    if (code < r->first_code) return std::nullopt;  // only code 0, below the first range
    return r->start + static_cast<u128>(code - r->first_code);
}

}  // namespace fendra::columnar
