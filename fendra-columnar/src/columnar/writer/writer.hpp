#pragma once
// ColumnarWriter: the in-memory half of a segment's .fast file. Values arrive one at a time as (row, column name,
// value); each column keeps its operation log in one shared arena, its cardinality so far and, for text and bytes,
// a dictionary of distinct values. serialize replays every column (in a sorted segment's new row order) into the
// file of format.hpp.
//
// One registry per column kind, keyed by name: a name can be one numerical column (its type, I64, U64 or F64, decided
// when it is written) and also one column of each other kind. Names keep their first 65535 bytes.
//
// Refusals (nothing is recorded for them): a name holding byte 0, except for text values ("key may not contain the
// 0 byte"); a value of another type in a column forced to one ("Input type forbidden. ..."). Both are InvalidInput.
//
// Used by one indexing thread: no locks.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fendra-columnar/src/value.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-sstable/src/sink.hpp"
#include "fendra-stacker/src/memory_arena.hpp"
#include "fendra-stacker/src/shared_arena_hashmap.hpp"

namespace fendra::columnar {

class ColumnarWriter {
public:
    ColumnarWriter() = default;
    ColumnarWriter(ColumnarWriter&&) noexcept = default;
    ColumnarWriter& operator=(ColumnarWriter&&) noexcept = default;

    // Declares a column before (or between) its values. Numerical types force the column to that type; a forced
    // type the values recorded so far do not fit is a broken invariant, as is sort_values_within_row for a column
    // that is neither Str nor Bytes. For Str and Bytes the flag is set (a later call overwrites it).
    [[nodiscard]] IoResult<void> record_column_type(std::string_view name, ColumnType type, bool sort_values_within_row);

    [[nodiscard]] IoResult<void> record_numerical(std::uint32_t row, std::string_view name, NumericalValue value);
    [[nodiscard]] IoResult<void> record_datetime(std::uint32_t row, std::string_view name, DateTime value);
    [[nodiscard]] IoResult<void> record_bool(std::uint32_t row, std::string_view name, bool value);
    [[nodiscard]] IoResult<void> record_ip(std::uint32_t row, std::string_view name, const Ipv6Addr& value);
    // Takes any name, byte 0 included (written with '0' in its place).
    void record_str(std::uint32_t row, std::string_view name, std::string_view value);
    [[nodiscard]] IoResult<void> record_bytes(std::uint32_t row, std::string_view name, std::span<const std::uint8_t> value);

    // 1 MiB per page of the arenas in use (a column kind's once it has a column, the common one once any column
    // exists) plus 8 bytes per table slot of the registries and dictionaries.
    [[nodiscard]] std::size_t mem_usage() const noexcept;

    // The rows sorted by the first value of a numerical or date-time column, as f32 in IEEE total order (a row
    // without a value scores 0.0), ascending or descending, equal scores in row order: new row i is old row
    // result[i]. Empty when no such column exists.
    [[nodiscard]] std::vector<std::uint32_t> sort_order(std::string_view name, std::uint32_t num_rows, bool reversed) const;

    // Writes the .fast file; the writer is spent afterwards. old_to_new: one new row per old row (a sorted segment).
    // Two text columns whose names differ only where one holds byte 0 and the other '0' would share a key: refused
    // (InvalidInput) rather than written out of order.
    [[nodiscard]] IoResult<void> serialize(std::uint32_t num_rows, std::optional<std::span<const std::uint32_t>> old_to_new,
                                           sstable::ByteSink& output) &&;

private:
    friend class ColumnarWriterSerializer;

    void record_dictionary(stacker::ArenaHashMap& registry, std::uint32_t row, std::string_view name,
                           std::span<const std::uint8_t> value);

    stacker::ArenaHashMap m_numerical;
    stacker::ArenaHashMap m_datetime;
    stacker::ArenaHashMap m_bool;
    stacker::ArenaHashMap m_ip;
    stacker::ArenaHashMap m_bytes;
    stacker::ArenaHashMap m_str;
    stacker::MemoryArena m_arena;
    std::vector<stacker::SharedArenaHashMap> m_dictionaries;
};

}  // namespace fendra::columnar
