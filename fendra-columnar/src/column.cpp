/*
 * Turns the bytes of a stored column into an index paired with typed values, and lets one
 * numerical column be read as another type. Every open takes the same path: cut the bytes at the
 * trailing length, open the index from the front part, then the values from the rest, with the
 * first error ending the attempt. Coercion converts no rows up front: it keeps the index and puts
 * a converting view over the shared values.
 */
#include "fendra-columnar/src/column.hpp"

#include <limits>
#include <string>

#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_reader.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

IoResult<std::pair<SharedBytes, SharedBytes>> split_column_bytes(const SharedBytes& bytes) {
    if (bytes.len() < 4) return std::unexpected(IoError::invalid_data("column: shorter than its index length field"));
    // The check above keeps this subtraction from wrapping below zero.
    const std::size_t body = bytes.len() - 4;
    const std::uint32_t n = load_u32_le(bytes.data() + body);
    // With 20 bytes, body is 16: n = 5 gives index [0, 5) and values [5, 16), n = 17 is refused. n
    // = 16 passes and leaves the values opener an empty slice.
    if (n > body) {
        return std::unexpected(IoError::invalid_data("column: index length " + std::to_string(n) + " past the " +
                                                     std::to_string(body) + " bytes before it"));
    }
    return std::pair{bytes.slice(0, n), bytes.slice(n, body)};
}

namespace {

// The values opener is a parameter because T alone does not fix the encoding: u64 values come
// either from the u64 codecs or from compact-space codes.
template <typename T>
IoResult<Column<T>> open_split_column(const SharedBytes& bytes,
                                      IoResult<ColumnValuesPtr<T>> (*open_values)(SharedBytes)) {
    auto [index_bytes, values_bytes] = TRY(split_column_bytes(bytes));
    ColumnIndex index = TRY(open_column_index(std::move(index_bytes)));
    auto values = TRY(open_values(std::move(values_bytes)));
    return Column<T>(std::move(index), std::move(values));
}

}  // namespace

template <typename T>
IoResult<Column<T>> open_column(SharedBytes bytes) {
    // Must stay if constexpr, so that only the chosen opener is instantiated for T.
    if constexpr (std::is_same_v<T, Ipv6Addr>) {
        return open_split_column<T>(bytes, &open_compact_space_values<Ipv6Addr>);
    } else {
        return open_split_column<T>(bytes, &open_column_values<T>);
    }
}

IoResult<Column<std::uint64_t>> open_ip_column_as_codes(SharedBytes bytes) {
    return open_split_column<std::uint64_t>(bytes, &open_compact_space_values<std::uint64_t>);
}

// The template body is visible only in this source file, so a further T needs its own line here to
// link elsewhere.
template IoResult<Column<std::uint64_t>> open_column<std::uint64_t>(SharedBytes);
template IoResult<Column<std::int64_t>> open_column<std::int64_t>(SharedBytes);
template IoResult<Column<double>> open_column<double>(SharedBytes);
template IoResult<Column<bool>> open_column<bool>(SharedBytes);
template IoResult<Column<DateTime>> open_column<DateTime>(SharedBytes);
template IoResult<Column<Ipv6Addr>> open_column<Ipv6Addr>(SharedBytes);

std::optional<NumericalColumn> coerce_numerical(NumericalColumn column, NumericalType target) {
    constexpr auto kI64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    switch (target) {
        case NumericalType::I64:
            if (auto* c = std::get_if<Column<std::int64_t>>(&column)) return *c;
            if (auto* c = std::get_if<Column<std::uint64_t>>(&column)) {
                // The maximum answers for every row: 2^63 - 1 passes, 2^63 refuses the whole
                // column.
                if (c->values()->max_val() > kI64Max) return std::nullopt;
                return Column<std::int64_t>(c->index(), std::make_shared<U64AsI64Column>(c->values()));
            }
            // Doubles end up here even when every value is whole.
            return std::nullopt;
        case NumericalType::U64:
            if (auto* c = std::get_if<Column<std::uint64_t>>(&column)) return *c;
            if (auto* c = std::get_if<Column<std::int64_t>>(&column)) {
                if (c->values()->min_val() < 0) return std::nullopt;
                return Column<std::uint64_t>(c->index(), std::make_shared<I64AsU64Column>(c->values()));
            }
            return std::nullopt;
        case NumericalType::F64:
            if (auto* c = std::get_if<Column<double>>(&column)) return *c;
            if (auto* c = std::get_if<Column<std::uint64_t>>(&column)) {
                // No bounds check, as both integer ranges lie within double's; beyond 2^53 not
                // every integer has an exact double.
                return Column<double>(c->index(), std::make_shared<IntAsF64Column<std::uint64_t>>(c->values()));
            }
            if (auto* c = std::get_if<Column<std::int64_t>>(&column)) {
                return Column<double>(c->index(), std::make_shared<IntAsF64Column<std::int64_t>>(c->values()));
            }
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace fendra::columnar
