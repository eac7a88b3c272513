/*
 * Turns a field name as a caller gives it into a column name through the schema, then opens the
 * matching column of the columnar file. Every opening method resolves the name first, then walks
 * the columns stored under it, since one name can hold columns of several types. An unknown field
 * or a missing column comes back as an empty optional, while a field that is not fast and a failed
 * read come back as errors.
 */
#include "fendra/src/fastfield/readers.hpp"

#include <algorithm>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra/src/schema/json_path.hpp"

namespace fendra::fastfield {

using columnar::ColumnType;

// Starts with one empty segment, so the result is never empty: an empty path gives one empty
// segment, and "a.b\.c" gives "a" and "b.c".
std::vector<std::string> json_path_segments(std::string_view path) {
    std::vector<std::string> segments(1);
    bool escaped = false;
    for (const char c : path) {
        if (escaped) {
            segments.back() += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '.') {
            segments.emplace_back();
        } else {
            segments.back() += c;
        }
    }
    return segments;
}

std::string json_path_column_name(std::string_view field_name, std::string_view path, bool expand_dots) {
    JsonPathWriter writer(false);
    writer.push_segment(field_name);
    // Expansion is set only after the field name is in, the same order FastFieldsWriter::add_value
    // uses; if the two differed, lookups would miss the written columns. With field "f" and path
    // "a.b\.c" the segments are f, a and b.c, and expand_dots splits the last into b and c.
    writer.set_expand_dots(expand_dots);
    for (const std::string& segment : json_path_segments(path)) writer.push_segment(segment);
    return writer.path();
}

std::expected<FastFieldReaders, FendraError> FastFieldReaders::open(const FileSlice& fast_file, Schema schema) {
    auto reader = TRY(columnar::ColumnarReader::open(fast_file));
    // Held by shared pointer, so copies of the readers use one opened columnar reader.
    return FastFieldReaders(std::make_shared<const columnar::ColumnarReader>(std::move(reader)), std::move(schema));
}

std::expected<std::optional<std::string>, FendraError> FastFieldReaders::column_name(std::string_view field_name) const {
    const auto found = m_schema.find_field(field_name);
    if (!found) return std::optional<std::string>{};
    const auto& [field, path] = *found;
    const FieldEntry& entry = m_schema.entry(field);
    const FieldType& type = entry.field_type();
    const bool json = type.kind() == FieldTypeKind::JsonObject;
    // True in both misfits: a JSON field with an empty path, and another field with a path left
    // over. It precedes the fast check, so such names give none even when the field is not fast.
    if (json == path.empty()) return std::optional<std::string>{};
    if (type.kind() != FieldTypeKind::Facet && !type.is_fast())
        return std::unexpected(
            FendraError::invalid_argument("Field " + debug_quoted(field_name) + " is not configured as fast field"));
    if (json) return std::optional<std::string>{json_path_column_name(entry.name(), path, type.json_object_options().expand_dots_enabled)};
    return std::optional<std::string>{entry.name()};
}

std::expected<std::optional<std::pair<columnar::Column<std::uint64_t>, ColumnType>>, FendraError>
FastFieldReaders::open_lenient_u64_column(std::string_view field_name,
                                          std::optional<std::span<const ColumnType>> accepted) const {
    using Result = std::optional<std::pair<columnar::Column<std::uint64_t>, ColumnType>>;
    const auto name = TRY(column_name(field_name));
    if (!name) return Result{};
    for (const columnar::ColumnHandle& handle : TRY(m_columnar->read_columns(*name))) {
        const ColumnType type = handle.column_type();
        if (accepted && std::ranges::find(*accepted, type) == accepted->end()) continue;
        // Text, bytes and addresses have no ordered u64 form of their values (ordinals and codes are not values).
        if (type == ColumnType::Str || type == ColumnType::Bytes || type == ColumnType::IpAddr) continue;
        // The first column that passes both filters wins; if opening it fails, the error is
        // returned and no later column is tried.
        return Result{{TRY(handle.open_as_u64()), type}};
    }
    return Result{};
}

std::expected<std::optional<columnar::TypedColumn>, FendraError> FastFieldReaders::open_typed(std::string_view field_name,
                                                                                            ColumnType type) const {
    const auto name = TRY(column_name(field_name));
    if (!name) return std::optional<columnar::TypedColumn>{};
    for (const columnar::ColumnHandle& handle : TRY(m_columnar->read_columns(*name))) {
        if (handle.column_type() == type) return std::optional<columnar::TypedColumn>{TRY(handle.open())};
    }
    return std::optional<columnar::TypedColumn>{};
}

std::expected<std::optional<columnar::Column<columnar::Ipv6Addr>>, FendraError> FastFieldReaders::open_ip_column(
    std::string_view field_name) const {
    return column<columnar::Ipv6Addr>(field_name);
}

std::expected<std::optional<columnar::StrColumn>, FendraError> FastFieldReaders::str_column(std::string_view field_name) const {
    auto typed = TRY(open_typed(field_name, ColumnType::Str));
    if (!typed) return std::optional<columnar::StrColumn>{};
    // Relies on open() giving the StrColumn alternative for a Str handle, the only kind open_typed
    // picks here; std::get throws on any other.
    return std::optional<columnar::StrColumn>{std::get<columnar::StrColumn>(std::move(*typed))};
}

std::expected<std::optional<columnar::BytesColumn>, FendraError> FastFieldReaders::bytes_column(
    std::string_view field_name) const {
    auto typed = TRY(open_typed(field_name, ColumnType::Bytes));
    if (!typed) return std::optional<columnar::BytesColumn>{};
    return std::optional<columnar::BytesColumn>{std::get<columnar::BytesColumn>(std::move(*typed))};
}

}  // namespace fendra::fastfield
