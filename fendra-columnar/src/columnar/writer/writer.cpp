/*
 * Appends incoming values to per-column operation logs in memory and can derive a row order from
 * one of those logs. Recording a value looks up the column's small writer record by name in the
 * registry of its kind, encodes the value as an operation, appends it through m_arena and stores
 * the updated record back. Logs of all kinds share that arena, so a record read from a registry is
 * usable only together with it. Text and byte columns log small ids instead of the values, and
 * m_dictionaries holds the value-to-id tables of both kinds.
 */
#include "fendra-columnar/src/columnar/writer/writer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "fendra-columnar/src/columnar/writer/column_writers.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

IoResult<void> check_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos)
        return std::unexpected(IoError::invalid_input("key may not contain the 0 byte"));
    return {};
}

// The callback receives the stored record, or nothing for a new name, and the registry keeps what
// it returns. Returning r is what makes the append last, since changes that record makes to
// r.column would otherwise be lost.
template <typename Record>
void record_into(stacker::ArenaHashMap& registry, std::string_view name, std::uint32_t row, const EncodedOperation& op,
                 stacker::MemoryArena& arena) {
    registry.mutate_or_create<Record>(bytes_of(name), [&](std::optional<Record> existing) {
        Record r = existing.value_or(Record{});
        r.column.record(row, op, arena);
        return r;
    });
}

// IEEE 754 total order of f32 as an unsigned key: negative NaNs, -inf, negatives, -0, +0, positives, +inf, NaNs.
std::uint32_t total_order_key(float f) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    // Inverting a negative makes larger magnitudes smaller and clears the top bit; setting the top
    // bit puts the rest above them. So -1.0 (0xBF800000) becomes 0x407FFFFF, -0 becomes
    // 0x7FFFFFFF, +0 becomes 0x80000000 and 1.0 (0x3F800000) becomes 0xBF800000.
    return (bits & 0x8000'0000u) != 0 ? ~bits : bits | 0x8000'0000u;
}

}  // namespace

IoResult<void> ColumnarWriter::record_column_type(std::string_view name, ColumnType type, bool sort_values_within_row) {
    TRY(check_name(name));
    FENDRA_CHECK(!sort_values_within_row || type == ColumnType::Str || type == ColumnType::Bytes,
                 "sort_values_within_row is only allowed for Bytes and Str columns");
    switch (type) {
        case ColumnType::Str:
        case ColumnType::Bytes: {
            auto& registry = type == ColumnType::Str ? m_str : m_bytes;
            registry.mutate_or_create<DictionaryColumnWriter>(bytes_of(name), [&](std::optional<DictionaryColumnWriter> e) {
                DictionaryColumnWriter w = e.value_or(DictionaryColumnWriter{});
                if (!e) {
                    // The id is the index of the table appended on the next line, so the size must
                    // be read first. Str and Bytes columns draw from the same sequence: a Str
                    // column declared first gets 0, a Bytes column after it gets 1.
                    w.dictionary_id = static_cast<std::uint32_t>(m_dictionaries.size());
                    m_dictionaries.emplace_back();
                }
                w.sort_values_within_row = sort_values_within_row;
                return w;
            });
            return {};
        }
        case ColumnType::Bool:
        case ColumnType::IpAddr:
        case ColumnType::DateTime: {
            auto& registry = type == ColumnType::Bool ? m_bool : type == ColumnType::IpAddr ? m_ip : m_datetime;
            // An existing record is returned unchanged, so declaring a column again keeps its
            // values; a new name gets a column without operations.
            registry.mutate_or_create<PlainColumnWriter>(
                bytes_of(name), [](std::optional<PlainColumnWriter> e) { return e.value_or(PlainColumnWriter{}); });
            return {};
        }
        case ColumnType::I64:
        case ColumnType::U64:
        case ColumnType::F64: {
            // The dereference holds because these three case labels are exactly the types for
            // which numerical_type_of returns a value.
            const NumericalType numerical = *numerical_type_of(type);
            m_numerical.mutate_or_create<NumericalColumnWriter>(bytes_of(name), [&](std::optional<NumericalColumnWriter> e) {
                NumericalColumnWriter w = e.value_or(NumericalColumnWriter{});
                const CompatibleNumericalTypes& c = w.compatible;
                // An already forced column accepts only its own type again. Otherwise F64 is open
                // to any column, as integers can be converted later, while an integer type needs
                // its flag still set: after a recorded -3, forcing U64 fails the check.
                const bool accepted = numerical == NumericalType::F64   ? (!c.forced_type() || *c.forced_type() == numerical)
                                      : c.forced_type()                 ? *c.forced_type() == numerical
                                      : numerical == NumericalType::I64 ? c.fits_i64()
                                                                        : c.fits_u64();
                FENDRA_CHECK(accepted,
                             "assertion failed: self.compatible_numerical_types.is_type_accepted(numerical_type)");
                // This replaces the flags as well, which is harmless because a forced type takes
                // precedence over them in accept and resolve.
                w.compatible = CompatibleNumericalTypes::forced(numerical);
                return w;
            });
            return {};
        }
    }
    return {};
}

IoResult<void> ColumnarWriter::record_numerical(std::uint32_t row, std::string_view name, NumericalValue value) {
    TRY(check_name(name));
    // The callback has to return a record, so a refusal travels out through this variable. Only a
    // forced column refuses, and such a column already exists, so a refused value never creates
    // one.
    std::optional<IoError> refused;
    m_numerical.mutate_or_create<NumericalColumnWriter>(bytes_of(name), [&](std::optional<NumericalColumnWriter> e) {
        NumericalColumnWriter w = e.value_or(NumericalColumnWriter{});
        // The type check comes before the append; in the other order a refused value would already
        // be in the log.
        if (auto accepted = w.compatible.accept(value); !accepted) {
            refused = std::move(accepted).error();
            return w;
        }
        w.column.record(row, encode_numerical(value), m_arena);
        return w;
    });
    if (refused) return std::unexpected(std::move(*refused));
    return {};
}

IoResult<void> ColumnarWriter::record_datetime(std::uint32_t row, std::string_view name, DateTime value) {
    TRY(check_name(name));
    // Timestamps are logged as I64 operations, which lets sort_order decode them exactly like
    // numerical values.
    record_into<PlainColumnWriter>(m_datetime, name, row, encode_numerical(NumericalValue::from_i64(value.nanos)), m_arena);
    return {};
}

IoResult<void> ColumnarWriter::record_bool(std::uint32_t row, std::string_view name, bool value) {
    TRY(check_name(name));
    record_into<PlainColumnWriter>(m_bool, name, row, encode_bool(value), m_arena);
    return {};
}

IoResult<void> ColumnarWriter::record_ip(std::uint32_t row, std::string_view name, const Ipv6Addr& value) {
    TRY(check_name(name));
    record_into<PlainColumnWriter>(m_ip, name, row, encode_ip(value), m_arena);
    return {};
}

void ColumnarWriter::record_str(std::uint32_t row, std::string_view name, std::string_view value) {
    record_dictionary(m_str, row, name, bytes_of(value));
}

IoResult<void> ColumnarWriter::record_bytes(std::uint32_t row, std::string_view name, std::span<const std::uint8_t> value) {
    TRY(check_name(name));
    record_dictionary(m_bytes, row, name, value);
    return {};
}

void ColumnarWriter::record_dictionary(stacker::ArenaHashMap& registry, std::uint32_t row, std::string_view name,
                                       std::span<const std::uint8_t> value) {
    // Two lookups are nested here: the name finds the column, then the value finds its id in that
    // column's dictionary. Recording "b", "a", "b" logs ids 0, 1, 0; the ids become sorted
    // ordinals only when the dictionary is serialized.
    registry.mutate_or_create<DictionaryColumnWriter>(bytes_of(name), [&](std::optional<DictionaryColumnWriter> e) {
        DictionaryColumnWriter w = e.value_or(DictionaryColumnWriter{});
        if (!e) {
            w.dictionary_id = static_cast<std::uint32_t>(m_dictionaries.size());
            m_dictionaries.emplace_back();
        }
        // This reference must be taken after the emplace_back above, which may reallocate the
        // vector and would leave an earlier reference dangling.
        stacker::SharedArenaHashMap& dictionary = m_dictionaries[w.dictionary_id];
        std::uint32_t id = 0;
        dictionary.mutate_or_create<std::uint32_t>(m_arena, value, [&](std::optional<std::uint32_t> known) {
            // A new value's id is the count of distinct values before it.
            id = known.value_or(static_cast<std::uint32_t>(dictionary.len()));
            return id;
        });
        w.column.record(row, encode_unordered_id(id), m_arena);
        return w;
    });
}

std::size_t ColumnarWriter::mem_usage() const noexcept {
    // An arena no value was ever written to holds only its untouched zero-filled first page, which costs no memory;
    // counting it made an empty writer report 7 MiB, half of a 15 MB segment budget, and so cut every segment of
    // a schema with few or no fast fields to a fraction of the size its budget allows.
    std::size_t total = 0;
    bool any_column = false;
    for (const auto* registry : {&m_numerical, &m_datetime, &m_bool, &m_ip, &m_bytes, &m_str}) {
        // A registry without columns is charged for its slot table only, leaving out its arena
        // page.
        total += registry->is_empty() ? registry->capacity() * sizeof(stacker::HashSlot) : registry->mem_usage();
        any_column = any_column || !registry->is_empty();
    }
    if (any_column) total += m_arena.mem_usage();
    for (const auto& dictionary : m_dictionaries) total += dictionary.mem_usage();
    return total;
}

std::vector<std::uint32_t> ColumnarWriter::sort_order(std::string_view name, std::uint32_t num_rows, bool reversed) const {
    // A numerical column hides a date-time column of the same name. The registry pointer remembers
    // which one matched, because the two store different record types and the address must be read
    // as the right one.
    auto addr = m_numerical.value_addr(bytes_of(name));
    const stacker::ArenaHashMap* registry = &m_numerical;
    if (!addr) {
        addr = m_datetime.value_addr(bytes_of(name));
        registry = &m_datetime;
    }
    if (!addr) return {};
    const ColumnWriter column = registry == &m_numerical ? registry->read<NumericalColumnWriter>(*addr).column
                                                         : registry->read<PlainColumnWriter>(*addr).column;
    std::vector<float> scores(num_rows, 0.0f);
    std::vector<std::uint8_t> buffer;
    column.operations_in_row_order(m_arena, std::nullopt, buffer);
    // The cursor points into buffer, so it is created only once the buffer has been filled and
    // must not outlive it.
    std::span<const std::uint8_t> cursor(buffer);
    std::optional<std::uint32_t> row;
    bool scored = false;
    // The log is a row marker followed by that row's values, so row and scored carry the context
    // from one operation to the next.
    while (const auto op = column_operation_deserialize(cursor)) {
        if (op->kind == OperationKind::NewRow) {
            row = op->row();
            scored = false;
            continue;
        }
        // Skips later values of a row that already has its score, values before any row marker,
        // and rows that would index past the end of scores.
        if (scored || !row || *row >= num_rows) continue;
        const NumericalValue v = op->numerical();
        const double d = v.type == NumericalType::I64   ? static_cast<double>(v.as_i64())
                         : v.type == NumericalType::U64 ? static_cast<double>(v.as_u64())
                                                        : v.as_f64();
        // Narrowing to f32 can make different values tie: 16777217 and 16777216 both score
        // 16777216.0, and their rows then stay in row order.
        scores[*row] = static_cast<float>(d);
        scored = true;
    }
    std::vector<std::uint32_t> rows(num_rows);
    for (std::uint32_t r = 0; r < num_rows; ++r) rows[r] = r;
    // Descending order flips the comparison instead of reversing the result, since a reversal
    // would also turn around the rows with equal scores.
    std::stable_sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::uint32_t ka = total_order_key(scores[a]), kb = total_order_key(scores[b]);
        return reversed ? ka > kb : ka < kb;
    });
    return rows;
}

}  // namespace fendra::columnar
