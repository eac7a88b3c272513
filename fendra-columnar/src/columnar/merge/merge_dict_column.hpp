#pragma once
// The merge of one text or bytes column: the sources' dictionaries merged into one (a term held by several sources
// once), every source's old ordinals mapped to the merged ones, and the column written in the writer's framing:
// [merged dictionary][column index][remapped ordinals][u32 index length][u32 dictionary length].
//
// With a Shuffled order a term survives only if some source that holds it has no deletes, or uses it in a value of a
// document still alive; the ordinals of the terms after a dropped one close the gap.
#include <cstdint>
#include <span>
#include <vector>

#include "fendra-columnar/src/column_index/column_index_plan.hpp"
#include "fendra-columnar/src/columnar/merge/merge_mapping.hpp"
#include "fendra-columnar/src/dictionary.hpp"

namespace fendra::columnar {

// sources: one per input, null where the input has no such column. The plan must describe the same merged rows
// (merge_column_indexes over the sources' ordinal indexes, Empty where null). An ordinal that a source's dictionary
// does not hold is damage: InvalidData, and the column is not finished.
[[nodiscard]] IoResult<void> merge_dict_column(const ColumnIndexPlan& plan, std::span<const DictionaryColumn* const> sources,
                                               const MergeOrder& order, std::vector<std::uint8_t>& out);

}  // namespace fendra::columnar
