#pragma once
// The values of a merged column in merged row order, computed from the inputs on every pass and never copied:
// Stacked reads each present input's values in their own order; Shuffled reads, for every merged row, the value rows
// of its source row. An input without values (no column, or left out) contributes nothing.
//
// A value row past an input's values (a damaged file the shape check let through cannot produce one, but the view
// does not rely on it) is skipped and counted in `out_of_bounds`, which the caller turns into an error.
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-columnar/src/column_index/column_index.hpp"
#include "fendra-columnar/src/column_values/column_values.hpp"
#include "fendra-columnar/src/columnar/merge/merge_mapping.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra::columnar {

template <typename T>
class MergedColumnValues {
public:
    MergedColumnValues(std::span<const ColumnIndex> indexes, std::span<const ColumnValuesPtr<T>> values,
                       const MergeOrder& order)
        : m_indexes(indexes), m_values(values), m_order(&order) {
        FENDRA_CHECK(indexes.size() == values.size(), "assertion failed: one index and one value slot per input");
    }

    // One pass: calls sink with every value in merged order.
    template <typename Sink>
    void for_each(Sink&& sink) const {
        if (std::holds_alternative<StackedOrder>(*m_order)) {
            for (const auto& values : m_values) {
                if (!values) continue;
                const std::uint32_t n = values->val_count();
                for (std::uint32_t k = 0; k < n; ++k) sink(values->get_val(k));
            }
            return;
        }
        for (const RowAddress& a : std::get<ShuffledOrder>(*m_order).new_to_old_rows) {
            FENDRA_CHECK(a.segment_ord < m_values.size(), "index out of bounds: segment ordinal past the inputs");
            const auto& values = m_values[a.segment_ord];
            if (!values) continue;
            const RowRange r = m_indexes[a.segment_ord].value_row_range(a.row_id);
            const std::uint32_t count = values->val_count();
            for (std::uint32_t k = r.start; k < r.end; ++k) {
                if (k >= count) {
                    ++m_out_of_bounds;
                    continue;
                }
                sink(values->get_val(k));
            }
        }
    }

    [[nodiscard]] std::uint64_t out_of_bounds() const noexcept { return m_out_of_bounds; }

private:
    std::span<const ColumnIndex> m_indexes;
    std::span<const ColumnValuesPtr<T>> m_values;
    const MergeOrder* m_order;
    mutable std::uint64_t m_out_of_bounds = 0;
};

}  // namespace fendra::columnar
