// Writing a recorded ColumnarWriter as a .fast file (format.hpp): every column in key order, each replayed from its
// operation log (in the new row order of a sorted segment) into its index plan and values.
#include <algorithm>

#include "fendra-columnar/src/columnar/column_body.hpp"
#include "fendra-columnar/src/columnar/serializer.hpp"
#include "fendra-columnar/src/columnar/writer/column_writers.hpp"
#include "fendra-columnar/src/columnar/writer/writer.hpp"
#include "fendra-columnar/src/dictionary.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

// Borrows the writer and keeps the scratch buffers as members, so they are reused from column to
// column; each is cleared or reassigned before it is filled.
class ColumnarWriterSerializer {
public:
    ColumnarWriterSerializer(ColumnarWriter& writer, std::uint32_t num_rows,
                             std::optional<std::span<const std::uint32_t>> old_to_new)
        : m_w(writer), m_num_rows(num_rows), m_old_to_new(old_to_new) {}

    IoResult<void> run(sstable::ByteSink& output) {
        collect();
        // The directory demands its keys in this byte order. The type code is the last byte, so
        // columns of one name come out by type.
        std::sort(m_columns.begin(), m_columns.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        // After sorting, equal keys are neighbours. The check runs before anything is written, so
        // this error leaves the output untouched.
        for (std::size_t i = 1; i < m_columns.size(); ++i) {
            if (m_columns[i].key == m_columns[i - 1].key)
                return std::unexpected(IoError::invalid_input(
                    "two text columns share one column key: a name holding byte 0 and the same name with '0'"));
        }
        ColumnarSerializer serializer(output);
        for (const Entry& e : m_columns) {
            auto& out = serializer.start_column(e.name, e.type);
            TRY(write_column(e, out));
            TRY(serializer.finish_column());
        }
        return std::move(serializer).finish(m_num_rows);
    }

private:
    // The key serves for sorting and for finding duplicates; start_column builds it again from
    // name. addr locates the column's record in the registry that matches type.
    struct Entry {
        std::vector<std::uint8_t> key;
        std::span<const std::uint8_t> name;
        ColumnType type;
        stacker::Addr addr;
    };

    void add(std::span<const std::uint8_t> name, ColumnType type, stacker::Addr addr) {
        Entry e{{}, name, type, addr};
        append_column_key(name, type, e.key);
        m_columns.push_back(std::move(e));
    }

    void collect() {
        m_w.m_numerical.for_each([&](std::span<const std::uint8_t> name, stacker::Addr addr) {
            const auto record = m_w.m_numerical.read<NumericalColumnWriter>(addr);
            // The type is settled here, before sorting, because its code is part of the key.
            // write_column later coerces the values to it.
            add(name, column_type_of(record.compatible.resolve()), addr);
        });
        const std::pair<const stacker::ArenaHashMap*, ColumnType> others[] = {
            {&m_w.m_bytes, ColumnType::Bytes}, {&m_w.m_str, ColumnType::Str},   {&m_w.m_bool, ColumnType::Bool},
            {&m_w.m_ip, ColumnType::IpAddr},   {&m_w.m_datetime, ColumnType::DateTime}};
        for (const auto& [registry, type] : others) {
            registry->for_each([&](std::span<const std::uint8_t> name, stacker::Addr addr) { add(name, type, addr); });
        }
    }

    // Replays the column's log into the plan's buffers, handing each value to on_value.
    template <typename OnValue>
    ColumnIndexPlan replay(const ColumnWriter& column, OnValue&& on_value) {
        // Fixed before the log is read, since it decides which of m_rows and m_offsets is filled.
        // A Full column needs neither.
        const Cardinality cardinality = column.final_cardinality(m_num_rows);
        column.operations_in_row_order(m_w.m_arena, m_old_to_new, m_ops);
        m_rows.clear();
        m_offsets.assign(1, 0);
        std::uint32_t count = 0;
        std::span<const std::uint8_t> cursor(m_ops);
        while (const auto op = column_operation_deserialize(cursor)) {
            if (op->kind == OperationKind::NewRow) {
                const std::uint32_t row = op->row();
                if (cardinality == Cardinality::Optional) m_rows.push_back(row);
                // Entry r is the count of values before row r, so skipped rows get the current
                // count as well. Two values in row 0 and one in row 3 give 0, 2, 2, 2 at the
                // second row step. Rows must rise, or the resize would cut entries off.
                if (cardinality == Cardinality::Multivalued) m_offsets.resize(std::size_t{row} + 1, count);
                continue;
            }
            on_value(*op);
            ++count;
        }
        switch (cardinality) {
            case Cardinality::Full: return {ColumnIndexPlan::Full{}};
            case Cardinality::Optional: return {ColumnIndexPlan::Optional{pass_over_u32(m_rows), m_num_rows}};
            case Cardinality::Multivalued:
                // Closes the last recorded row and fills the empty rows after it: with 5 rows, the
                // example above ends as 0, 2, 2, 2, 3, 3.
                m_offsets.resize(std::size_t{m_num_rows} + 1, count);
                return {ColumnIndexPlan::Multivalued{pass_over_u32(m_offsets)}};
        }
        return {ColumnIndexPlan::Full{}};
    }

    IoResult<void> write_column(const Entry& e, std::vector<std::uint8_t>& out) {
        // The replay callbacks only append, so the buffer has to start empty for each column.
        m_values.clear();
        switch (e.type) {
            case ColumnType::I64:
            case ColumnType::U64:
            case ColumnType::F64: {
                const NumericalType type = *numerical_type_of(e.type);
                const auto record = m_w.m_numerical.read<NumericalColumnWriter>(e.addr);
                const ColumnIndexPlan plan = replay(record.column, [&](const RawOperation& op) {
                    // The log keeps the type each value was encoded with, so one column can mix
                    // types; all are brought to the column's type before the mapping to u64.
                    const NumericalValue v = coerce_numerical_value(op.numerical(), type);
                    m_values.push_back(type == NumericalType::I64   ? i64_to_u64(v.as_i64())
                                       : type == NumericalType::U64 ? v.as_u64()
                                                                    : f64_to_u64(v.as_f64()));
                });
                return serialize_u64_column(plan, pass_over(m_values), out);
            }
            case ColumnType::DateTime:
            case ColumnType::Bool: {
                const auto& registry = e.type == ColumnType::Bool ? m_w.m_bool : m_w.m_datetime;
                const auto record = registry.read<PlainColumnWriter>(e.addr);
                const ColumnIndexPlan plan = replay(record.column, [&](const RawOperation& op) {
                    // Date-times are logged in the numerical encoding, so they are read back as
                    // I64 and mapped like that type; bools become 0 or 1.
                    m_values.push_back(e.type == ColumnType::Bool ? (op.boolean() ? 1 : 0) : i64_to_u64(op.numerical().as_i64()));
                });
                return serialize_u64_column(plan, pass_over(m_values), out);
            }
            case ColumnType::IpAddr: {
                m_ips.clear();
                const auto record = m_w.m_ip.read<PlainColumnWriter>(e.addr);
                const ColumnIndexPlan plan = replay(record.column, [&](const RawOperation& op) { m_ips.push_back(op.ip()); });
                return serialize_ip_column(plan, pass_over_ips(m_ips), out);
            }
            case ColumnType::Str:
            case ColumnType::Bytes: return write_dictionary_column(e, out);
        }
        return {};
    }

    // Appends the dictionary, then the column of ordinals, then the dictionary's length, which
    // tells where the two parts meet.
    IoResult<void> write_dictionary_column(const Entry& e, std::vector<std::uint8_t>& out) {
        const auto& registry = e.type == ColumnType::Str ? m_w.m_str : m_w.m_bytes;
        const auto record = registry.read<DictionaryColumnWriter>(e.addr);
        std::vector<DictionaryEntry> entries;
        const stacker::SharedArenaHashMap& dictionary = m_w.m_dictionaries[record.dictionary_id];
        entries.reserve(dictionary.len());
        dictionary.for_each(m_w.m_arena, [&](std::span<const std::uint8_t> value, stacker::Addr addr) {
            // The arena holds the id that the column's log uses for this value.
            entries.push_back({value, m_w.m_arena.read<std::uint32_t>(addr)});
        });
        const std::size_t start = out.size();
        // Has to come before the replay, which needs the mapping from recorded ids to ordinals.
        const TermIdMapping mapping = TRY(serialize_dictionary(entries, out));
        const auto dictionary_len = static_cast<std::uint32_t>(out.size() - start);
        const ColumnIndexPlan plan =
            replay(record.column, [&](const RawOperation& op) { m_values.push_back(mapping.to_ord(op.unordered_id())); });
        // Runs after the replay, which fills m_offsets, and before the values are serialized.
        // Offsets 0, 3, 3, 5 sort values 0 to 2, nothing for the empty row, then 3 and 4. Sorting
        // inside a row moves no row boundary, so the plan still holds.
        if (record.sort_values_within_row && plan.cardinality() == Cardinality::Multivalued) {
            for (std::size_t r = 0; r + 1 < m_offsets.size(); ++r)
                std::sort(m_values.begin() + m_offsets[r], m_values.begin() + m_offsets[r + 1]);
        }
        TRY(serialize_u64_column(plan, pass_over(m_values), out));
        append_u32_le(out, dictionary_len);
        return {};
    }

    ColumnarWriter& m_w;
    std::uint32_t m_num_rows;
    // Indexed by recorded row and giving the new row; none keeps the recorded order.
    std::optional<std::span<const std::uint32_t>> m_old_to_new;
    std::vector<Entry> m_columns;
    std::vector<std::uint8_t> m_ops;
    std::vector<std::uint32_t> m_rows;
    std::vector<std::uint32_t> m_offsets;
    std::vector<std::uint64_t> m_values;
    std::vector<Ipv6Addr> m_ips;
};

IoResult<void> ColumnarWriter::serialize(std::uint32_t num_rows, std::optional<std::span<const std::uint32_t>> old_to_new,
                                         sstable::ByteSink& output) && {
    // The temporary lives until run returns, so it can work on references to this writer and the
    // output.
    return ColumnarWriterSerializer(*this, num_rows, old_to_new).run(output);
}

}  // namespace fendra::columnar
