#pragma once
// Column types of the columnar format and the order-preserving maps by which every value becomes the unsigned number
// the codecs store (u64, or u128 for IPv6 addresses). Because every map is strictly increasing, min, max and value-range
// queries work on the stored numbers alone: a range query converts its two bounds, never the stored values.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra::columnar {

// One byte; the code is the last byte of a column-directory key and the tie-break between columns of one name.
enum class ColumnType : std::uint8_t {
    I64 = 0,
    U64 = 1,
    F64 = 2,
    Bytes = 3,
    Str = 4,
    Bool = 5,
    IpAddr = 6,
    DateTime = 7,
};

enum class ColumnTypeCategory : std::uint8_t { Numerical, Bytes, Str, Bool, IpAddr, DateTime };

enum class NumericalType : std::uint8_t { I64 = 0, U64 = 1, F64 = 2 };

[[nodiscard]] std::optional<ColumnType> column_type_from_code(std::uint8_t code) noexcept;
[[nodiscard]] constexpr std::uint8_t column_type_code(ColumnType t) noexcept { return static_cast<std::uint8_t>(t); }
[[nodiscard]] std::string_view column_type_name(ColumnType t) noexcept;
[[nodiscard]] ColumnTypeCategory column_type_category(ColumnType t) noexcept;
[[nodiscard]] std::optional<NumericalType> numerical_type_of(ColumnType t) noexcept;
[[nodiscard]] constexpr ColumnType column_type_of(NumericalType t) noexcept { return static_cast<ColumnType>(t); }
[[nodiscard]] std::string_view numerical_type_name(NumericalType t) noexcept;

// The value handed to the writer of a numerical column: a type tag and a 64-bit payload.
struct NumericalValue {
    NumericalType type;
    std::uint64_t bits;  // the i64 (two's complement), the u64, or the double's bits

    [[nodiscard]] static NumericalValue from_i64(std::int64_t v) noexcept { return {NumericalType::I64, static_cast<std::uint64_t>(v)}; }
    [[nodiscard]] static NumericalValue from_u64(std::uint64_t v) noexcept { return {NumericalType::U64, v}; }
    [[nodiscard]] static NumericalValue from_f64(double v) noexcept { return {NumericalType::F64, std::bit_cast<std::uint64_t>(v)}; }
    [[nodiscard]] std::int64_t as_i64() const noexcept { return static_cast<std::int64_t>(bits); }
    [[nodiscard]] std::uint64_t as_u64() const noexcept { return bits; }
    [[nodiscard]] double as_f64() const noexcept { return std::bit_cast<double>(bits); }
    friend bool operator==(const NumericalValue&, const NumericalValue&) = default;
};

// What a numerical column's writer learns about its values: either forced to one type, or the two "still fits" flags.
class CompatibleNumericalTypes {
public:
    CompatibleNumericalTypes() = default;
    [[nodiscard]] static CompatibleNumericalTypes forced(NumericalType t) noexcept;

    // Refuses a value of another type in a forced column ("Input type forbidden. ..."); otherwise narrows the flags.
    [[nodiscard]] IoResult<void> accept(const NumericalValue& v);
    // Signed wins over unsigned, unsigned over float.
    [[nodiscard]] NumericalType resolve() const noexcept;

    [[nodiscard]] std::optional<NumericalType> forced_type() const noexcept { return m_forced; }
    [[nodiscard]] bool fits_i64() const noexcept { return m_fits_i64; }
    [[nodiscard]] bool fits_u64() const noexcept { return m_fits_u64; }

private:
    std::optional<NumericalType> m_forced;
    bool m_fits_i64 = true;
    bool m_fits_u64 = true;
};

// Coerces a recorded value to the resolved column type. An F64 value into an integer type cannot arise under the
// resolution rules and stops the process.
[[nodiscard]] NumericalValue coerce_numerical_value(const NumericalValue& v, NumericalType target) noexcept;

// Order-preserving maps.
[[nodiscard]] constexpr std::uint64_t i64_to_u64(std::int64_t v) noexcept {
    return static_cast<std::uint64_t>(v) ^ (std::uint64_t{1} << 63);
}
[[nodiscard]] constexpr std::int64_t u64_to_i64(std::uint64_t v) noexcept {
    return static_cast<std::int64_t>(v ^ (std::uint64_t{1} << 63));
}
[[nodiscard]] constexpr std::uint64_t f64_to_u64(double v) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}
[[nodiscard]] constexpr double u64_to_f64(std::uint64_t v) noexcept {
    return std::bit_cast<double>((v >> 63) != 0 ? v & ~(std::uint64_t{1} << 63) : ~v);
}

// A timestamp in signed nanoseconds; stored through the i64 map.
struct DateTime {
    std::int64_t nanos = 0;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// An IPv6 address, 16 octets; stored as their big-endian 128-bit number, so numeric order is octet order.
struct Ipv6Addr {
    std::array<std::uint8_t, 16> octets{};
    friend auto operator<=>(const Ipv6Addr&, const Ipv6Addr&) = default;
};
// Inline, as two 8-byte swaps: they run once per address read, and a byte-at-a-time form stalls on reloading the
// bytes it has just stored.
[[nodiscard]] inline u128 ip_to_u128(const Ipv6Addr& ip) noexcept {
    std::uint64_t high, low;
    std::memcpy(&high, ip.octets.data(), 8);
    std::memcpy(&low, ip.octets.data() + 8, 8);
    if constexpr (std::endian::native == std::endian::little) {
        high = __builtin_bswap64(high);
        low = __builtin_bswap64(low);
    }
    return static_cast<u128>(high) << 64 | low;
}
[[nodiscard]] inline Ipv6Addr ip_from_u128(u128 v) noexcept {
    auto high = static_cast<std::uint64_t>(v >> 64);
    auto low = static_cast<std::uint64_t>(v);
    if constexpr (std::endian::native == std::endian::little) {
        high = __builtin_bswap64(high);
        low = __builtin_bswap64(low);
    }
    Ipv6Addr ip;
    std::memcpy(ip.octets.data(), &high, 8);
    std::memcpy(ip.octets.data() + 8, &low, 8);
    return ip;
}

// The stored-number map of each value type the codecs serve (from_u64 reads, to_u64 converts range bounds).
template <typename T>
struct ValueMapping;

template <>
struct ValueMapping<std::uint64_t> {
    static constexpr std::uint64_t from_u64(std::uint64_t v) noexcept { return v; }
    static constexpr std::uint64_t to_u64(std::uint64_t v) noexcept { return v; }
};
template <>
struct ValueMapping<std::int64_t> {
    static constexpr std::int64_t from_u64(std::uint64_t v) noexcept { return u64_to_i64(v); }
    static constexpr std::uint64_t to_u64(std::int64_t v) noexcept { return i64_to_u64(v); }
};
template <>
struct ValueMapping<DateTime> {
    static constexpr DateTime from_u64(std::uint64_t v) noexcept { return {u64_to_i64(v)}; }
    static constexpr std::uint64_t to_u64(DateTime v) noexcept { return i64_to_u64(v.nanos); }
};
template <>
struct ValueMapping<double> {
    static constexpr double from_u64(std::uint64_t v) noexcept { return u64_to_f64(v); }
    static constexpr std::uint64_t to_u64(double v) noexcept { return f64_to_u64(v); }
};
template <>
struct ValueMapping<bool> {
    static constexpr bool from_u64(std::uint64_t v) noexcept { return v != 0; }
    static constexpr std::uint64_t to_u64(bool v) noexcept { return v ? 1 : 0; }
};
template <>
struct ValueMapping<std::uint32_t> {
    static constexpr std::uint32_t from_u64(std::uint64_t v) noexcept { return static_cast<std::uint32_t>(v); }
    static constexpr std::uint64_t to_u64(std::uint32_t v) noexcept { return v; }
};

}  // namespace fendra::columnar
