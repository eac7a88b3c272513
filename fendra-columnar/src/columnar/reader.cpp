/*
 * Opens a columnar file from its end: the footer gives the row count and the length of the
 * directory before it, and what precedes the directory is column data. The directory maps keys,
 * each a column name, a zero byte and a type code, to byte ranges in that data. Looking a column
 * up only checks its key and range and yields a handle; opening the handle decodes the column and
 * compares its index with the file's row count, so a mismatch comes back as an error instead of a
 * column.
 */
#include "fendra-columnar/src/columnar/reader.hpp"

#include <algorithm>
#include <string>

#include "fendra-columnar/src/columnar/format.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/utf8.hpp"

namespace fendra::columnar {
namespace {

IoError unknown_code(std::uint8_t code) {
    return IoError::invalid_data("Unknown column code `" + std::to_string(code) + "`");
}

IoError shape_error(const std::string& what) { return IoError::invalid_data("column: " + what); }

// T decides how the stored values are presented; the shape check is the same for each type, as it
// looks only at the index and the number of values.
template <typename T>
IoResult<Column<T>> open_checked(const SharedBytes& bytes, std::uint32_t num_rows) {
    Column<T> column = TRY(open_column<T>(bytes));
    TRY(check_column_shape(column.index(), column.values()->val_count(), num_rows));
    return column;
}

IoResult<Column<std::uint64_t>> open_ip_codes_checked(const SharedBytes& bytes, std::uint32_t num_rows) {
    Column<std::uint64_t> column = TRY(open_ip_column_as_codes(bytes));
    TRY(check_column_shape(column.index(), column.values()->val_count(), num_rows));
    return column;
}

// Takes the file slice rather than loaded bytes, and checks the ordinals, which are the values of
// a dictionary column. Whether each ordinal lies inside the dictionary is not tested here.
IoResult<DictionaryColumn> open_dictionary_checked(const FileSlice& bytes, std::uint32_t num_rows) {
    DictionaryColumn column = TRY(open_dictionary_column(bytes));
    TRY(check_column_shape(column.ordinals.index(), column.ordinals.values()->val_count(), num_rows));
    return column;
}

}  // namespace

// Each kind of index implies a number of rows and of values, and both must agree with the file and
// the value column. Otherwise a row could lead to a value position that does not exist.
IoResult<void> check_column_shape(const ColumnIndex& index, std::uint32_t value_count, std::uint32_t num_rows) {
    const auto& v = index.variant();
    if (std::holds_alternative<ColumnIndex::Full>(v)) {
        if (value_count != num_rows)
            return std::unexpected(shape_error("full index over " + std::to_string(num_rows) + " rows holds " +
                                               std::to_string(value_count) + " values"));
    } else if (const auto* optional = std::get_if<OptionalIndex>(&v)) {
        if (optional->num_rows() != num_rows)
            return std::unexpected(shape_error("optional index covers " + std::to_string(optional->num_rows()) +
                                               " rows of " + std::to_string(num_rows)));
        if (optional->num_non_null_rows() != value_count)
            return std::unexpected(shape_error("optional index names " +
                                               std::to_string(optional->num_non_null_rows()) + " values of " +
                                               std::to_string(value_count)));
    } else if (const auto* multi = std::get_if<MultiValueIndex>(&v)) {
        // Must come before the read below, which uses num_rows as a position in the start column.
        if (multi->num_docs() != num_rows)
            return std::unexpected(shape_error("multivalued index covers " + std::to_string(multi->num_docs()) +
                                               " rows of " + std::to_string(num_rows)));
        // The start column has one entry more than there are rows, the last being the end of the
        // values. With starts 0, 2, 2, 5 for three rows, entry 3 is 5, so five values are
        // required.
        const std::uint32_t end = multi->start_index_column->get_val(num_rows);
        if (end != value_count)
            return std::unexpected(shape_error("multivalued index ends at value " + std::to_string(end) + " of " +
                                               std::to_string(value_count)));
    } else if (const auto* empty = std::get_if<ColumnIndex::Empty>(&v)) {
        if (empty->num_docs != num_rows || value_count != 0) return std::unexpected(shape_error("empty index"));
    }
    return {};
}

ColumnType typed_column_type(const TypedColumn& column) noexcept {
    // Indexed by the position of the alternative in TypedColumn, so the two orders must change
    // together.
    constexpr ColumnType kTypes[] = {ColumnType::Bool,   ColumnType::I64,      ColumnType::U64,   ColumnType::F64,
                                     ColumnType::IpAddr, ColumnType::DateTime, ColumnType::Bytes, ColumnType::Str};
    return kTypes[column.index()];
}

IoResult<TypedColumn> ColumnHandle::open() const {
    // Both dictionary types are handled before read_bytes(), so their slice is passed on without
    // being loaded as a whole here.
    if (m_type == ColumnType::Bytes) return TypedColumn(BytesColumn{TRY(open_dictionary_checked(m_bytes, m_num_rows))});
    if (m_type == ColumnType::Str) return TypedColumn(StrColumn{TRY(open_dictionary_checked(m_bytes, m_num_rows))});
    const SharedBytes bytes = TRY(m_bytes.read_bytes());
    switch (m_type) {
        case ColumnType::Bool: return TypedColumn(TRY(open_checked<bool>(bytes, m_num_rows)));
        case ColumnType::I64: return TypedColumn(TRY(open_checked<std::int64_t>(bytes, m_num_rows)));
        case ColumnType::U64: return TypedColumn(TRY(open_checked<std::uint64_t>(bytes, m_num_rows)));
        case ColumnType::F64: return TypedColumn(TRY(open_checked<double>(bytes, m_num_rows)));
        case ColumnType::IpAddr: return TypedColumn(TRY(open_checked<Ipv6Addr>(bytes, m_num_rows)));
        case ColumnType::DateTime: return TypedColumn(TRY(open_checked<DateTime>(bytes, m_num_rows)));
        // Already returned above; the labels keep the switch complete, and the error after it
        // answers a type value outside the enumeration.
        case ColumnType::Bytes:
        case ColumnType::Str: break;
    }
    return std::unexpected(unknown_code(column_type_code(m_type)));
}

// Gives the numbers as stored, without turning them back into the column's type: dictionary
// columns yield their term ordinals without the dictionary, addresses yield codes, and the rest is
// read as plain u64.
IoResult<Column<std::uint64_t>> ColumnHandle::open_as_u64() const {
    switch (m_type) {
        case ColumnType::Bytes:
        case ColumnType::Str: return TRY(open_dictionary_checked(m_bytes, m_num_rows)).ordinals;
        case ColumnType::IpAddr: return open_ip_codes_checked(TRY(m_bytes.read_bytes()), m_num_rows);
        default: return open_checked<std::uint64_t>(TRY(m_bytes.read_bytes()), m_num_rows);
    }
}

IoResult<ColumnarReader> ColumnarReader::open(const FileSlice& file) {
    // Keeps the subtraction below from wrapping around on a short file.
    if (file.len() < kColumnarFooterLen)
        return std::unexpected(IoError::invalid_data("columnar file: " + std::to_string(file.len()) +
                                                     " bytes, shorter than its footer"));
    const std::size_t footer_start = file.len() - kColumnarFooterLen;
    const SharedBytes footer = TRY(file.read_bytes_slice(footer_start, file.len()));
    // The footer is the directory length in 8 bytes, the row count in 4, then version and magic.
    // The marker is compared before the two numbers are used.
    if (!std::equal(kColumnarVersionAndMagic.begin(), kColumnarVersionAndMagic.end(), footer.data() + 12))
        return std::unexpected(IoError::invalid_data("Invalid data"));
    const std::uint64_t directory_len = load_u64_le(footer.data());
    const std::uint32_t num_rows = load_u32_le(footer.data() + 8);
    // Compared in 64 bits, before the cast and the subtraction. With the footer at 980 and a
    // directory of 80 bytes, the directory is 900..980 and the column data 0..900.
    if (directory_len > footer_start)
        return std::unexpected(IoError::invalid_data("columnar file: directory of " + std::to_string(directory_len) +
                                                     " bytes past the " + std::to_string(footer_start) +
                                                     " bytes before the footer"));
    const std::size_t directory_start = footer_start - static_cast<std::size_t>(directory_len);
    auto directory = TRY(sstable::Dictionary<sstable::RangeValueReader>::open(file.slice(directory_start, footer_start)));
    return ColumnarReader(std::move(directory), file.slice_to(directory_start), num_rows);
}

// The last key byte is the type code. The range counts from the start of the column data, and is
// checked in full before the casts and the slice.
IoResult<ColumnHandle> ColumnarReader::handle(std::span<const std::uint8_t> key, const sstable::ByteRange& range) const {
    if (key.empty()) return std::unexpected(IoError::invalid_data("Empty column name."));
    const auto type = column_type_from_code(key.back());
    if (!type) return std::unexpected(unknown_code(key.back()));
    if (range.start > range.end || range.end > m_column_data.len())
        return std::unexpected(IoError::invalid_data("column directory: range " + std::to_string(range.start) + ".." +
                                                     std::to_string(range.end) + " outside the " +
                                                     std::to_string(m_column_data.len()) + " bytes of column data"));
    return ColumnHandle(m_column_data.slice(static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.end)),
                        *type, m_num_rows);
}

// One name can have several columns of different types, returned by increasing type code because
// the directory is sorted by key. An unknown name gives an empty list, not an error.
IoResult<std::vector<ColumnHandle>> ColumnarReader::read_columns(std::string_view name) const {
    std::vector<std::uint8_t> lower(name.begin(), name.end());
    lower.push_back(0);
    std::vector<std::uint8_t> upper(name.begin(), name.end());
    // The bounds name,0 and name,1 enclose the keys that start with the name and a zero byte. For
    // price, the keys of prices fall outside, since the letter s is greater than 1.
    upper.push_back(1);
    auto stream = TRY(m_directory.range().ge(lower).lt(upper).into_stream());
    std::vector<ColumnHandle> handles;
    while (stream.advance()) handles.push_back(TRY(handle(stream.key(), stream.value())));
    // The loop ends the same way on a read failure, which would otherwise pass for a shorter list.
    if (stream.error()) return std::unexpected(*stream.error());
    return handles;
}

IoResult<std::vector<std::pair<std::string, ColumnHandle>>> ColumnarReader::list_columns() const {
    auto stream = TRY(m_directory.stream());
    std::vector<std::pair<std::string, ColumnHandle>> columns;
    while (stream.advance()) {
        const auto key = stream.key();
        // An empty key is refused by handle(), so after both tests the key has at least the two
        // bytes cut off below.
        if (key.size() == 1) return std::unexpected(IoError::invalid_data("column directory: key of one byte"));
        ColumnHandle h = TRY(handle(key, stream.value()));
        // Drops the zero byte and the type code: a 7-byte key leaves a 5-byte name. Bytes that are
        // not valid UTF-8 are replaced, so such a name may not find its column again through
        // read_columns().
        columns.emplace_back(utf8_lossy(key.first(key.size() - 2)), std::move(h));
    }
    if (stream.error()) return std::unexpected(*stream.error());
    return columns;
}

}  // namespace fendra::columnar
