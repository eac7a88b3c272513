#pragma once
// The body every column shares (format.hpp): [column index][column values][u32 LE index length]. A Str or Bytes
// column puts its dictionary before it and its dictionary length after it.
#include <cstdint>
#include <vector>

#include "fendra-columnar/src/column_index/column_index_plan.hpp"
#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_writer.hpp"
#include "fendra-columnar/src/column_values/u64_based/serialize.hpp"

namespace fendra::columnar {

// Values in the stored u64 form, with the candidate codecs Bitpacked and BlockwiseLinear.
[[nodiscard]] IoResult<void> serialize_u64_column(const ColumnIndexPlan& plan, const U64Pass& values,
                                                  std::vector<std::uint8_t>& out);
// Addresses through the compact space.
[[nodiscard]] IoResult<void> serialize_ip_column(const ColumnIndexPlan& plan, const IpPass& values,
                                                 std::vector<std::uint8_t>& out);

}  // namespace fendra::columnar
