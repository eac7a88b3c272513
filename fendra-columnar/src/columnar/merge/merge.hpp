#pragma once
// merge_columnar: the .fast files of several segments merged into the file of the merged segment. Columns are
// grouped by (name, type category); each group becomes one column, written in key order: numerical columns are
// brought to one type (I64 if every value fits, else U64, else F64, unless a required column names the type), text
// and byte columns merge their dictionaries, and rows follow the merge order. A column whose rows with values were
// all deleted counts as absent; a required column is written even when no input has it.
//
// Errors: "Required column conflicts with another required column of the same type category." (invalid input)
// before anything is written; a column a required numerical type cannot hold, an invalid-input error with an empty
// message; the inputs' read errors and the output's write errors as they come. On error the output is incomplete
// and the merged segment must be abandoned.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fendra-columnar/src/columnar/merge/merge_mapping.hpp"
#include "fendra-columnar/src/columnar/reader.hpp"
#include "fendra-sstable/src/sink.hpp"

namespace fendra::columnar {

// readers in segment order; a Shuffled order needs one alive slot per reader and addresses inside the readers' rows
// (a fault otherwise).
[[nodiscard]] IoResult<void> merge_columnar(std::span<const ColumnarReader> readers,
                                            std::span<const std::pair<std::string, ColumnType>> required_columns,
                                            MergeOrder order, sstable::ByteSink& output);

}  // namespace fendra::columnar
