#pragma once
// The per-column recording state of the columnar writer: plain records stored inline in their registry's arena
// hash map and read out, updated and written back on every recording. Each keeps the column's operation log
// (column_operation.hpp) in the writer's shared arena and the cardinality seen so far.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fendra-columnar/src/column_index/column_index.hpp"
#include "fendra-columnar/src/columnar/writer/column_operation.hpp"
#include "fendra-columnar/src/value.hpp"
#include "fendra-stacker/src/expull.hpp"
#include "fendra-stacker/src/memory_arena.hpp"

namespace fendra::columnar {

struct ColumnWriter {
    std::uint32_t last_row = 0;
    bool has_row = false;
    Cardinality cardinality = Cardinality::Full;
    stacker::ExpUnrolledLinkedList operations;

    // The row step, then the value: a skipped row makes the column Optional, a repeated row Multivalued. Rows never
    // decrease (a lower one is taken as the last row).
    void record(std::uint32_t row, const EncodedOperation& value, stacker::MemoryArena& arena);
    // Optional when the values stop before the last row (or there is none in a non-empty segment).
    [[nodiscard]] Cardinality final_cardinality(std::uint32_t num_rows) const noexcept;
    // The log in row order into buffer (cleared first); with old_to_new, NewRow rows renumbered and the runs sorted
    // by new row, each row's values in recorded order. The mapping must cover every recorded row.
    void operations_in_row_order(const stacker::MemoryArena& arena, std::optional<std::span<const std::uint32_t>> old_to_new,
                                 std::vector<std::uint8_t>& buffer) const;
};

// Bool, IP-address and date-time columns.
struct PlainColumnWriter {
    ColumnWriter column;
};

struct NumericalColumnWriter {
    ColumnWriter column;
    CompatibleNumericalTypes compatible;
};

struct DictionaryColumnWriter {
    ColumnWriter column;
    std::uint32_t dictionary_id = 0;
    bool sort_values_within_row = false;
};

static_assert(std::is_trivially_copyable_v<PlainColumnWriter>);
static_assert(std::is_trivially_copyable_v<NumericalColumnWriter>);
static_assert(std::is_trivially_copyable_v<DictionaryColumnWriter>);

}  // namespace fendra::columnar
