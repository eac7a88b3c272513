#pragma once
// FastFieldReaders: a segment's .fast file opened with its schema; finds the column of a field (or of a path inside a
// JSON field) and opens it. Shared read-only by the segment's readers and queries.
//
//   auto readers = TRY(FastFieldReaders::open(fast_file, schema));
//   if (auto price = TRY(readers.column<std::uint64_t>("price"))) use(*price);
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "fendra-columnar/src/columnar/reader.hpp"
#include "fendra-common/src/file_slice.hpp"
#include "fendra/src/error/fendra_error.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra::fastfield {

// The path segments of a JSON path as a user writes it: '.' separates, a backslash makes the next character literal
// (a lone trailing backslash is dropped), empty segments count.
[[nodiscard]] std::vector<std::string> json_path_segments(std::string_view path);
// The column name of a path inside a JSON field: the field name (its dots never expanded), then each segment after
// 0x01, with expand_dots also each '.' inside a segment.
[[nodiscard]] std::string json_path_column_name(std::string_view field_name, std::string_view path, bool expand_dots);

class FastFieldReaders {
public:
    // The columnar reader's errors, as the engine's I/O error.
    [[nodiscard]] static std::expected<FastFieldReaders, FendraError> open(const FileSlice& fast_file, Schema schema);

    [[nodiscard]] const columnar::ColumnarReader& columnar() const noexcept { return *m_columnar; }
    [[nodiscard]] const Schema& schema() const noexcept { return m_schema; }

    // The column name a field name (or "field.path" of a JSON field) reads: none when the schema has no such field,
    // when a JSON field is named without a path or another field with one; InvalidArgument "Field \"name\" is not
    // configured as fast field" for a field that is not fast.
    [[nodiscard]] std::expected<std::optional<std::string>, FendraError> column_name(std::string_view field_name) const;

    // The first column of the name whose type reads as ordered u64 values (u64, i64, f64, bool, date), among the
    // accepted types when a list is given, with its type.
    [[nodiscard]] std::expected<std::optional<std::pair<columnar::Column<std::uint64_t>, columnar::ColumnType>>, FendraError>
    open_lenient_u64_column(std::string_view field_name,
                            std::optional<std::span<const columnar::ColumnType>> accepted = std::nullopt) const;
    // The first IpAddr column of the name.
    [[nodiscard]] std::expected<std::optional<columnar::Column<columnar::Ipv6Addr>>, FendraError> open_ip_column(
        std::string_view field_name) const;
    // The column of the name whose type holds T (bool, i64, u64, double, DateTime, Ipv6Addr).
    template <typename T>
    [[nodiscard]] std::expected<std::optional<columnar::Column<T>>, FendraError> column(std::string_view field_name) const {
        auto typed = open_typed(field_name, type_of<T>());
        if (!typed) return std::unexpected(std::move(typed).error());
        if (!*typed) return std::optional<columnar::Column<T>>{};
        return columnar::column_of<T>(std::move(**typed));
    }
    // The text (Str) or bytes column of the name, with its dictionary.
    [[nodiscard]] std::expected<std::optional<columnar::StrColumn>, FendraError> str_column(std::string_view field_name) const;
    [[nodiscard]] std::expected<std::optional<columnar::BytesColumn>, FendraError> bytes_column(std::string_view field_name) const;

private:
    FastFieldReaders(std::shared_ptr<const columnar::ColumnarReader> columnar, Schema schema)
        : m_columnar(std::move(columnar)), m_schema(std::move(schema)) {}

    template <typename T>
    static constexpr columnar::ColumnType type_of() {
        using columnar::ColumnType;
        if constexpr (std::is_same_v<T, bool>) return ColumnType::Bool;
        else if constexpr (std::is_same_v<T, std::int64_t>) return ColumnType::I64;
        else if constexpr (std::is_same_v<T, std::uint64_t>) return ColumnType::U64;
        else if constexpr (std::is_same_v<T, double>) return ColumnType::F64;
        else if constexpr (std::is_same_v<T, columnar::DateTime>) return ColumnType::DateTime;
        else return ColumnType::IpAddr;
    }
    [[nodiscard]] std::expected<std::optional<columnar::TypedColumn>, FendraError> open_typed(
        std::string_view field_name, columnar::ColumnType type) const;

    std::shared_ptr<const columnar::ColumnarReader> m_columnar;
    Schema m_schema;
};

}  // namespace fendra::fastfield
