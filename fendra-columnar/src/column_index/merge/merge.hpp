#pragma once
// The row side of a merged column: which merged rows hold how many values, derived from the inputs' column indexes
// and the merge order. Nothing is materialised: the plan's sequences are recomputed from the inputs on every pass.
// An input without the column takes an Empty index with its row count.
//
// Cardinality: Stacked takes the largest of the inputs'. Shuffled looks, for an input with deletes, only at its
// alive rows (so deletes may lower it: an optional column whose alive rows all have a value merges as full).
#include <cstdint>
#include <span>

#include "fendra-columnar/src/column_index/column_index.hpp"
#include "fendra-columnar/src/column_index/column_index_plan.hpp"
#include "fendra-columnar/src/columnar/merge/merge_mapping.hpp"

namespace fendra::columnar {

// The plan borrows indexes and order: both must outlive it. Addresses must name existing inputs and rows (a fault
// otherwise).
[[nodiscard]] ColumnIndexPlan merge_column_indexes(std::span<const ColumnIndex> indexes, const MergeOrder& order);

// The own cardinality of one index (Empty of no row: Full; Empty with rows: Optional).
[[nodiscard]] Cardinality own_cardinality(const ColumnIndex& index) noexcept;

// n + 1 start offsets of one input of n rows: zeros (Empty), 0..n (Full), ranks (Optional), its own (Multivalued).
void start_offsets_of(const ColumnIndex& index, std::uint32_t num_rows, const std::function<void(std::uint32_t)>& sink);

namespace detail {
[[nodiscard]] ColumnIndexPlan stacked_plan(std::span<const ColumnIndex> indexes, const StackedOrder& order);
[[nodiscard]] ColumnIndexPlan shuffled_plan(std::span<const ColumnIndex> indexes, const ShuffledOrder& order);
}  // namespace detail

}  // namespace fendra::columnar
