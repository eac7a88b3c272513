#pragma once
// ColumnarReader: opens a .fast file (layout in format.hpp, written by serializer.hpp), lists its columns and finds
// the columns of one name; ColumnHandle opens one column into a TypedColumn.
//
//   auto reader = TRY(ColumnarReader::open(file_slice));
//   for (const ColumnHandle& handle : TRY(reader.read_columns("price")))
//       if (auto column = column_of<std::uint64_t>(TRY(handle.open()))) use(*column);
//
// Every offset and length read from the file is checked before it is used: a damaged file is an InvalidData error.
// Opening a column also checks that its index covers exactly the file's rows and that its values match the index,
// so every doc below num_rows reads in bounds. Readers and opened columns are immutable and may be shared across
// threads.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fendra-columnar/src/column.hpp"
#include "fendra-columnar/src/dictionary.hpp"
#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"
#include "fendra-sstable/src/dictionary.hpp"
#include "fendra-sstable/src/value.hpp"

namespace fendra::columnar {

struct BytesColumn : DictionaryColumn {};
struct StrColumn : DictionaryColumn {};

// One variant per value kind, in this order.
using TypedColumn = std::variant<Column<bool>, Column<std::int64_t>, Column<std::uint64_t>, Column<double>,
                                 Column<Ipv6Addr>, Column<DateTime>, BytesColumn, StrColumn>;

[[nodiscard]] ColumnType typed_column_type(const TypedColumn& column) noexcept;

// The column of one value type when the variant holds it; none otherwise.
template <typename T>
[[nodiscard]] std::optional<Column<T>> column_of(TypedColumn column) {
    if (auto* c = std::get_if<Column<T>>(&column)) return std::move(*c);
    return std::nullopt;
}

class ColumnHandle {
public:
    ColumnHandle(FileSlice bytes, ColumnType type, std::uint32_t num_rows) noexcept
        : m_bytes(std::move(bytes)), m_type(type), m_num_rows(num_rows) {}

    [[nodiscard]] ColumnType column_type() const noexcept { return m_type; }
    [[nodiscard]] const FileSlice& bytes() const noexcept { return m_bytes; }
    [[nodiscard]] std::uint32_t num_rows() const noexcept { return m_num_rows; }

    [[nodiscard]] IoResult<TypedColumn> open() const;
    // Every type through its stored 64-bit form: mapped numbers, term ordinals, compact-space codes.
    [[nodiscard]] IoResult<Column<std::uint64_t>> open_as_u64() const;

private:
    FileSlice m_bytes;
    ColumnType m_type;
    std::uint32_t m_num_rows;
};

class ColumnarReader {
public:
    // "Invalid data" when the footer's version and magic are not ours; other damage, InvalidData with its own text.
    [[nodiscard]] static IoResult<ColumnarReader> open(const FileSlice& file);

    [[nodiscard]] std::uint32_t num_rows() const noexcept { return m_num_rows; }
    [[nodiscard]] std::uint64_t num_columns() const noexcept { return m_directory.num_terms(); }

    // The columns stored under exactly this name, in type-code order. A name holding 0x00 was stored with '0' in
    // its place and is found only through that form.
    [[nodiscard]] IoResult<std::vector<ColumnHandle>> read_columns(std::string_view name) const;
    // Every column, in key order, with its name decoded as UTF-8 (U+FFFD for invalid sequences).
    [[nodiscard]] IoResult<std::vector<std::pair<std::string, ColumnHandle>>> list_columns() const;

private:
    ColumnarReader(sstable::Dictionary<sstable::RangeValueReader> directory, FileSlice column_data,
                   std::uint32_t num_rows)
        : m_directory(std::move(directory)), m_column_data(std::move(column_data)), m_num_rows(num_rows) {}

    [[nodiscard]] IoResult<ColumnHandle> handle(std::span<const std::uint8_t> key, const sstable::ByteRange& range) const;

    sstable::Dictionary<sstable::RangeValueReader> m_directory;
    FileSlice m_column_data;
    std::uint32_t m_num_rows;
};

// InvalidData unless the index covers num_rows docs and the values hold exactly the rows the index points to.
[[nodiscard]] IoResult<void> check_column_shape(const ColumnIndex& index, std::uint32_t value_count,
                                                std::uint32_t num_rows);

}  // namespace fendra::columnar
