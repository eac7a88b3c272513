#pragma once
// ColumnIndexPlan: what the column-index serializer writes, described by restartable sequences rather than arrays, so
// a merge can derive the merged rows from its inputs on every pass instead of holding them.
//
// Written form (read back by open_column_index):
//   cardinality  u8   0 Full, 1 Optional, 2 Multivalued
//   payload           nothing (Full); the optional index of the non-null rows and the row count (Optional); the
//                     start offsets as u64 column values with the candidates Bitpacked, Linear (Multivalued)
#include <cstdint>
#include <functional>
#include <span>
#include <variant>
#include <vector>

#include "fendra-columnar/src/column_index/column_index.hpp"
#include "fendra-common/src/io_error.hpp"

namespace fendra::columnar {

struct ColumnIndexPlan {
    struct Full {};
    struct Optional {
        U32Pass non_null_rows;  // strictly increasing, each below num_rows
        std::uint32_t num_rows = 0;
    };
    struct Multivalued {
        U32Pass start_offsets;  // num_rows + 1 entries, from 0, non-decreasing
    };
    std::variant<Full, Optional, Multivalued> plan;

    [[nodiscard]] Cardinality cardinality() const noexcept { return static_cast<Cardinality>(plan.index()); }
};

// Appends the column index of the plan; returns the bytes appended, the cardinality byte included.
[[nodiscard]] IoResult<std::uint32_t> serialize_column_index(const ColumnIndexPlan& plan, std::vector<std::uint8_t>& out);

}  // namespace fendra::columnar
