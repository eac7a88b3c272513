#pragma once
// Term: one value of one field as a byte string whose byte order is the order of the values it stands for.
//
// Layout (big-endian, order-preserving, no length prefix and no terminator):
//   field     u32 BE   the field id; first, so all terms of a field are contiguous
//   type      u8       the TermType code ('s', 'u', 'i', 'f', 'o', 'd', 'h', 'b', 'j', 'p')
//   value     ...      by type:
//     s  the UTF-8 bytes                 u  8 bytes BE
//     i  (v XOR 2^63), 8 bytes BE        f  bits with the sign flipped when clear, all bits inverted when set, BE
//     o  0 or 1 as a u64, 8 bytes BE     d  ns since the epoch truncated toward zero to whole seconds, then as i
//     h  facet steps joined by 0x00      b  the raw bytes
//     j  path (segments joined by 0x01), 0x00, then the leaf's type code and value bytes as above
//     p  the address in IPv6 form as a 128-bit number, 16 bytes BE
// A term always holds the 5 header bytes (kTermHeaderSize = 4 + 1); exactly 5 means an empty value. Fixed-size
// values make 13-byte terms (4 + 1 + 8).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fendra/src/schema/date_time.hpp"
#include "fendra/src/schema/field_type.hpp"
#include "fendra/src/schema/schema.hpp"

namespace fendra {

constexpr std::size_t kTermHeaderSize = 4 + 1;

// The order-preserving mappings, shared with the stored form of documents (which keeps f64 in the same form).
[[nodiscard]] constexpr std::uint64_t i64_to_u64(std::int64_t v) noexcept {
    return static_cast<std::uint64_t>(v) ^ 0x8000'0000'0000'0000ULL;
}
[[nodiscard]] constexpr std::int64_t u64_to_i64(std::uint64_t v) noexcept {
    return static_cast<std::int64_t>(v ^ 0x8000'0000'0000'0000ULL);
}
[[nodiscard]] std::uint64_t f64_to_u64(double v) noexcept;
[[nodiscard]] double u64_to_f64(std::uint64_t v) noexcept;

class Term {
public:
    // 5 zero bytes (field 0, code 0: not yet a valid type) with room for n value bytes; the caller writes the header.
    [[nodiscard]] static Term with_capacity(std::size_t value_bytes);

    [[nodiscard]] static Term from_field_text(Field field, std::string_view text);
    [[nodiscard]] static Term from_field_u64(Field field, std::uint64_t value);
    [[nodiscard]] static Term from_field_i64(Field field, std::int64_t value);
    [[nodiscard]] static Term from_field_f64(Field field, double value);
    [[nodiscard]] static Term from_field_bool(Field field, bool value);
    // Truncated toward zero to whole seconds, whatever precision the field declares.
    [[nodiscard]] static Term from_field_date(Field field, DateTime value);
    [[nodiscard]] static Term from_facet(Field field, const class Facet& facet);
    // The 16 octets of an IPv6 address (an IPv4 address in its mapped form ::ffff:a.b.c.d).
    [[nodiscard]] static Term from_field_ip_addr(Field field, const std::array<std::uint8_t, 16>& octets);
    // The header with the given code, then the bytes unchanged (bytes, facet, IP and JSON terms).
    [[nodiscard]] static Term from_field_bytes_typed(TermType type, Field field, std::span<const std::uint8_t> bytes);
    [[nodiscard]] static Term from_field_bytes(Field field, std::span<const std::uint8_t> bytes) {
        return from_field_bytes_typed(TermType::Bytes, field, bytes);
    }
    // Takes bytes that already hold a header (read back from a dictionary); they must be at least 5 long.
    [[nodiscard]] static Term wrap(std::vector<std::uint8_t> bytes);

    [[nodiscard]] Field field() const noexcept;
    // The code byte as stored; a placeholder 0 from with_capacity is no type.
    [[nodiscard]] std::uint8_t type_code() const noexcept { return m_bytes[4]; }
    // The type of a term whose code is valid; stops with "The term has an invalid type code" otherwise.
    [[nodiscard]] TermType type() const;
    [[nodiscard]] std::span<const std::uint8_t> value_bytes() const noexcept {
        return std::span(m_bytes).subspan(kTermHeaderSize);
    }
    [[nodiscard]] std::span<const std::uint8_t> serialized() const noexcept { return m_bytes; }
    [[nodiscard]] bool is_empty_value() const noexcept { return m_bytes.size() == kTermHeaderSize; }

    // Drops all value bytes, then writes the field id and the code into the header.
    void truncate_to_field_header(TermType type, Field field);
    // Keeps only the first n value bytes when the term has more.
    void set_value_end(std::size_t n);
    void append_bytes(std::span<const std::uint8_t> bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void append_bytes(std::string_view bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    void append_u64_be(std::uint64_t value);
    // The buffer, for the JSON term writer which edits bytes in place.
    [[nodiscard]] std::vector<std::uint8_t>& mutable_bytes() noexcept { return m_bytes; }

    friend bool operator==(const Term&, const Term&) = default;
    friend auto operator<=>(const Term& a, const Term& b) noexcept { return a.m_bytes <=> b.m_bytes; }

private:
    explicit Term(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void write_header(TermType type, Field field);
    std::vector<std::uint8_t> m_bytes;
};

// The type of the leaf of a JSON term (the code after the end-of-path byte); none for other types and for a JSON
// term without an end-of-path byte. Stops with "The term has an invalid type code" on an invalid code.
[[nodiscard]] std::optional<TermType> json_term_value_type(const Term& term);

// Text forms (diagnostics). The value form: "type=Str, \"casa\"", "type=U64, 5", "type=Json, path=a.b, type=Str,
// \"x\"". They fail (none) only when a JSON path is not valid UTF-8; a JSON leaf whose code is no type prints
// nothing after the path, like a value of the wrong length.
[[nodiscard]] bool write_term_value_debug(std::string& out, TermType type, std::span<const std::uint8_t> value);
// "Term(field=0, type=Str, \"casa\")".
[[nodiscard]] std::optional<std::string> term_debug(const Term& term);
// "TermQuery(Term(...))".
[[nodiscard]] std::optional<std::string> term_query_debug(const Term& term);
// "Boost(query=<wrapped>, boost=2)", the factor in shortest plain decimal.
[[nodiscard]] std::string boost_query_debug(std::string_view wrapped_query_debug, float boost);

// Shortest decimal digits that read back to the same double: plain with at least one digit after the point when the
// magnitude is 0 or in [1e-4, 1e16) ("1.0", "0.0001"), exponent form otherwise ("1e16", "1.5e-5"); "NaN", "inf".
[[nodiscard]] std::string f64_debug(double value);
// Shortest digits of a 32-bit float, always plain ("2", "0.5", "100000000000000000000").
[[nodiscard]] std::string f32_display(float value);
// RFC 5952: lower-case hex groups, the longest run (two groups or more) of zero groups shortened to "::";
// IPv4-mapped addresses as "::ffff:" and the dotted form.
[[nodiscard]] std::string ipv6_text(const std::array<std::uint8_t, 16>& octets);

}  // namespace fendra
