#pragma once
// Range selection of the compact space: which gaps between a column's distinct values are cut out of the number line.
//
// The two edge gaps (below the minimum, above the maximum) are always cut. An inner gap is a candidate when it holds at
// least 3 integers; candidates are tried largest first. Cutting a gap costs kGapCostBits (it adds one range to the
// footer and one step to every lookup) and pays when the bits it saves on every stored code exceed what the gaps
// staged with it cost. While the codes would need more than 32 bits, every gap that lowers the width is cut whatever
// it costs.
#include <cstdint>
#include <span>

#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space.hpp"
#include "fendra-common/src/io_error.hpp"

namespace fendra::columnar {

inline constexpr std::uint64_t kGapCostBits = 36;

// distinct_values: the column's distinct values, ascending. num_values: all values with repeats. An empty column gives
// the single range 0..=0. Invalid input when the values and the gaps too small to cut (one or two integers) need 2^32
// or more codes: such a column cannot be stored as 32-bit codes.
[[nodiscard]] IoResult<CompactSpace> build_compact_space(std::span<const u128> distinct_values,
                                                         std::uint32_t num_values,
                                                         std::uint64_t gap_cost_bits = kGapCostBits);

}  // namespace fendra::columnar
