#pragma once
// A column: its index (doc -> value rows) and its values (value row -> value).
//
// Column bytes: [column index bytes][column values bytes][index length N: u32 LE].
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "fendra-columnar/src/column_index/column_index.hpp"
#include "fendra-columnar/src/column_values/typed_column.hpp"

namespace fendra::columnar {

template <typename T>
class Column {
public:
    Column(ColumnIndex index, ColumnValuesPtr<T> values) : m_index(std::move(index)), m_values(std::move(values)) {}

    [[nodiscard]] const ColumnIndex& index() const noexcept { return m_index; }
    [[nodiscard]] const ColumnValuesPtr<T>& values() const noexcept { return m_values; }
    [[nodiscard]] std::uint32_t num_docs() const noexcept { return m_index.num_docs(m_values->val_count()); }

    // The value of doc's first value row. A row the values do not hold (a corrupt index) counts as no value.
    [[nodiscard]] std::optional<T> first(std::uint32_t doc) const {
        const RowRange r = m_index.value_row_range(doc);
        if (r.start >= r.end || r.start >= m_values->val_count()) return std::nullopt;
        return m_values->get_val(r.start);
    }

    // The docs of [docs.start, docs.end) (for a multivalued column possibly also doc end) with a value in
    // [low, high], ascending and distinct. output is emptied first.
    void docids_in_value_range(T low, T high, RowRange docs, std::vector<std::uint32_t>& output) const {
        output.clear();
        const RowRange rows = m_index.docid_range_to_rowids(docs);
        m_values->row_ids_in_value_range(low, high, rows.start, rows.end, output);
        m_index.select_batch_in_place(docs.start, output);
    }

private:
    ColumnIndex m_index;
    ColumnValuesPtr<T> m_values;
};

// One value per doc: the doc's first value, or the default. min and max are those of the values (not the default).
template <typename T>
class FirstValueColumn final : public ColumnValuesBase<FirstValueColumn<T>, T> {
public:
    FirstValueColumn(Column<T> column, T default_value) : m_column(std::move(column)), m_default(default_value) {}

    [[nodiscard]] T get_val(std::uint32_t doc) const final { return m_column.first(doc).value_or(m_default); }
    [[nodiscard]] T min_val() const final { return m_column.values()->min_val(); }
    [[nodiscard]] T max_val() const final { return m_column.values()->max_val(); }
    [[nodiscard]] std::uint32_t val_count() const final {
        const auto& v = m_column.index().variant();
        if (std::holds_alternative<ColumnIndex::Empty>(v)) return 0;
        return m_column.num_docs();
    }

private:
    Column<T> m_column;
    T m_default;
};

template <typename T>
[[nodiscard]] FirstValueColumn<T> first_value_view(const Column<T>& column, T default_value) {
    return FirstValueColumn<T>(column, default_value);
}

// Splits column bytes into index and values and opens both: values of T through the u64 codecs, addresses
// (T = Ipv6Addr) through the compact space.
template <typename T>
[[nodiscard]] IoResult<Column<T>> open_column(SharedBytes bytes);

// An IpAddr column whose values are its compact-space codes, for readers that take every column as u64.
[[nodiscard]] IoResult<Column<std::uint64_t>> open_ip_column_as_codes(SharedBytes bytes);

// Splits column bytes; invalid data when the length field is missing or points past itself.
[[nodiscard]] IoResult<std::pair<SharedBytes, SharedBytes>> split_column_bytes(const SharedBytes& bytes);

// A numerical column of any of the three numerical types.
using NumericalColumn = std::variant<Column<std::int64_t>, Column<std::uint64_t>, Column<double>>;

// Reads a numerical column as another numerical type; none where the values cannot all be represented
// (u64 above 2^63 - 1 as i64, negative i64 as u64, f64 as an integer type).
[[nodiscard]] std::optional<NumericalColumn> coerce_numerical(NumericalColumn column, NumericalType target);

}  // namespace fendra::columnar
