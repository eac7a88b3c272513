/*
 * Builds terms as header plus order-preserving value bytes, reads them back and renders them as
 * diagnostic text. Each constructor reserves a buffer with a zeroed header, writes the header in
 * place and appends the encoded value. The text functions go the other way: they pick a decoder by
 * type code, undo the numeric mappings and append to one output string. Float text comes from a
 * shared split into digits and exponent, which is then laid out in plain or exponent form.
 */
#include "fendra/src/schema/term.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra/src/schema/facet.hpp"
#include "fendra/src/schema/utf8.hpp"

namespace fendra {
namespace {

constexpr std::string_view kInvalidTypeCode = "The term has an invalid type code";

// Reads exactly 8 bytes without a length check; callers must test the size first, as
// write_value_text does with is_eight.
std::uint64_t load_u64_be(std::span<const std::uint8_t> b) noexcept {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = v << 8 | b[i];
    return v;
}

// The result borrows the bytes and is valid only as long as they are.
std::string_view as_chars(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TermType valid_type_or_stop(std::uint8_t code) {
    const auto type = term_type_from_code(code);
    if (!type) fatal(kInvalidTypeCode);
    return *type;
}

// Splits the shortest scientific form of a float ("-1.5e-05") into sign, significant digits and decimal exponent.
struct Digits {
    bool negative = false;
    std::string digits;  // no leading zeros except for the value 0
    int exponent = 0;    // value = d1.d2d3... x 10^exponent
};

// Without a precision argument, to_chars yields the fewest digits that read back to the same F, so
// a float must not be widened to double on the way here. The callers filter out NaN and
// infinities, whose text has no exponent to parse. "1.5e-05" becomes digits "15" and exponent -5.
template <typename F>
Digits shortest_digits(F value) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    Digits d;
    std::size_t i = 0;
    if (text[i] == '-') {
        d.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] != '.') d.digits += text[i];
    }
    // i stands on the 'e'. from_chars accepts a minus but no plus sign, so a '+' has to be stepped
    // over.
    std::from_chars(text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0), text.data() + text.size(), d.exponent);
    return d;
}

// Writes d1.d2d3... x 10^exponent as a plain decimal; `force_fraction` adds ".0" to an integer.
std::string plain_form(const Digits& d, bool force_fraction) {
    std::string out = d.negative ? "-" : "";
    // An exponent of 0 or more means exponent + 1 digits before the point. Digits "15" with
    // exponent 3 are padded to "1500", while "12345" with exponent 1 is cut into "12.345".
    if (d.exponent >= 0) {
        const auto int_len = static_cast<std::size_t>(d.exponent) + 1;
        if (d.digits.size() <= int_len) {
            out += d.digits;
            out.append(int_len - d.digits.size(), '0');
            if (force_fraction) out += ".0";
        } else {
            out += d.digits.substr(0, int_len);
            out += '.';
            out += d.digits.substr(int_len);
        }
    } else {
        // The first significant digit stands at place -exponent after the point, so one zero fewer
        // goes before it: "15" with exponent -5 gives "0.", four zeros and "15".
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
    }
    return out;
}

void write_value_text(std::string& out, TermType type, std::span<const std::uint8_t> value, bool& ok);

}  // namespace

// Makes unsigned comparison follow numeric order. Non-negative values get the top bit set and so
// sort above all negative ones; inverting a negative value makes a larger magnitude sort lower.
// 1.0 becomes 0xBFF0000000000000 and -1.0 becomes 0x400FFFFFFFFFFFFF. Negative zero lands directly
// below positive zero, so the two give different terms.
std::uint64_t f64_to_u64(double v) noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return (bits & 0x8000'0000'0000'0000ULL) ? ~bits : bits ^ 0x8000'0000'0000'0000ULL;
}

double u64_to_f64(std::uint64_t v) noexcept {
    // In the mapped form a set top bit marks a non-negative value, the reverse of the raw sign
    // bit, so the test picks the opposite branch from f64_to_u64.
    const std::uint64_t bits = (v & 0x8000'0000'0000'0000ULL) ? v ^ 0x8000'0000'0000'0000ULL : ~v;
    return std::bit_cast<double>(bits);
}

Term Term::with_capacity(std::size_t value_bytes) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value_bytes + kTermHeaderSize);
    bytes.resize(kTermHeaderSize, 0);
    return Term(std::move(bytes));
}

// Overwrites the first five bytes without growing the buffer, so they must exist already. The
// big-endian id makes byte order follow field order.
void Term::write_header(TermType type, Field field) {
    m_bytes[0] = static_cast<std::uint8_t>(field.id >> 24);
    m_bytes[1] = static_cast<std::uint8_t>(field.id >> 16);
    m_bytes[2] = static_cast<std::uint8_t>(field.id >> 8);
    m_bytes[3] = static_cast<std::uint8_t>(field.id);
    m_bytes[4] = term_type_code(type);
}

void Term::append_u64_be(std::uint64_t value) {
    // The shift is signed so that the loop can end by going below 0.
    for (int shift = 56; shift >= 0; shift -= 8) m_bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The bytes are not checked against the type; the caller must pass them in the encoding that
// belongs to it.
Term Term::from_field_bytes_typed(TermType type, Field field, std::span<const std::uint8_t> bytes) {
    Term term = with_capacity(bytes.size());
    term.write_header(type, field);
    term.append_bytes(bytes);
    return term;
}

Term Term::from_field_text(Field field, std::string_view text) {
    Term term = with_capacity(text.size());
    term.write_header(TermType::Str, field);
    term.append_bytes(text);
    return term;
}

Term Term::from_field_u64(Field field, std::uint64_t value) {
    Term term = with_capacity(8);
    term.write_header(TermType::U64, field);
    term.append_u64_be(value);
    return term;
}

Term Term::from_field_i64(Field field, std::int64_t value) {
    Term term = with_capacity(8);
    term.write_header(TermType::I64, field);
    // Flipping the sign bit puts negatives first: -1 becomes 0x7FFFFFFFFFFFFFFF and 0 becomes
    // 0x8000000000000000.
    term.append_u64_be(i64_to_u64(value));
    return term;
}

Term Term::from_field_f64(Field field, double value) {
    Term term = with_capacity(8);
    term.write_header(TermType::F64, field);
    term.append_u64_be(f64_to_u64(value));
    return term;
}

Term Term::from_field_bool(Field field, bool value) {
    Term term = with_capacity(8);
    term.write_header(TermType::Bool, field);
    term.append_u64_be(value ? 1 : 0);
    return term;
}

Term Term::from_field_date(Field field, DateTime value) {
    Term term = with_capacity(8);
    term.write_header(TermType::Date, field);
    // Instants that truncate to the same second share one term, so a lookup by date term cannot
    // tell them apart.
    term.append_u64_be(i64_to_u64(value.truncate_to_seconds().into_timestamp_nanos()));
    return term;
}

Term Term::from_facet(Field field, const Facet& facet) {
    Term term = with_capacity(facet.encoded().size());
    term.write_header(TermType::Facet, field);
    term.append_bytes(facet.encoded());
    return term;
}

Term Term::from_field_ip_addr(Field field, const std::array<std::uint8_t, 16>& octets) {
    return from_field_bytes_typed(TermType::IpAddr, field, octets);
}

Term Term::wrap(std::vector<std::uint8_t> bytes) {
    // Only the length is checked here. An invalid type code is accepted and stops the program
    // later, when type() is called.
    FENDRA_CHECK(bytes.size() >= kTermHeaderSize, "assertion failed: bytes.len() >= TERM_METADATA_LENGTH");
    return Term(std::move(bytes));
}

Field Term::field() const noexcept {
    // Each byte is widened before its shift; otherwise it would be promoted to a signed int, which
    // a high byte shifted by 24 can overflow.
    return Field{static_cast<std::uint32_t>(m_bytes[0]) << 24 | static_cast<std::uint32_t>(m_bytes[1]) << 16 |
                 static_cast<std::uint32_t>(m_bytes[2]) << 8 | static_cast<std::uint32_t>(m_bytes[3])};
}

TermType Term::type() const {
    return valid_type_or_stop(m_bytes[4]);
}

// Lets one Term be reused for many values: shrinking a vector keeps its capacity, so later appends
// can use the same allocation. The check matters because mutable_bytes lets a caller cut the
// buffer below the header.
void Term::truncate_to_field_header(TermType type, Field field) {
    FENDRA_CHECK(m_bytes.size() >= kTermHeaderSize, "assertion failed: self.is_empty()");
    m_bytes.resize(kTermHeaderSize);
    write_header(type, field);
}

void Term::set_value_end(std::size_t n) {
    if (m_bytes.size() > kTermHeaderSize + n) m_bytes.resize(kTermHeaderSize + n);
}

std::optional<TermType> json_term_value_type(const Term& term) {
    if (term.type() != TermType::Json) return std::nullopt;
    const auto value = term.value_bytes();
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Only the first 0 byte ends the path. Later ones can belong to the value, as in the eight
        // bytes of a small integer, so the search must stop here. A path with nothing after its
        // end byte has no leaf type.
        if (value[i] == 0) {
            if (i + 1 >= value.size()) return std::nullopt;
            return valid_type_or_stop(value[i + 1]);
        }
    }
    return std::nullopt;
}

std::string f64_debug(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    const double magnitude = std::fabs(value);
    const Digits d = shortest_digits(value);
    // Zero is named separately because it lies below the lower bound; it prints as "0.0", or
    // "-0.0" when the sign bit is set.
    if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) return plain_form(d, true);
    std::string out = d.negative ? "-" : "";
    // Exponent form puts a point only after a lone first digit that has others behind it: digits
    // "15" with exponent -5 give "1.5e-5", digits "1" with exponent 16 give "1e16".
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(d.exponent);
    return out;
}

std::string f32_display(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Uses the float version of shortest_digits, so 0.1f prints as "0.1" and not with the extra
    // digits of its double value.
    return plain_form(shortest_digits(value), false);
}

std::string ipv6_text(const std::array<std::uint8_t, 16>& o) {
    const bool mapped = std::all_of(o.begin(), o.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
                        o[10] == 0xFF && o[11] == 0xFF;
    char buf[64];
    if (mapped) {
        std::snprintf(buf, sizeof buf, "::ffff:%u.%u.%u.%u", o[12], o[13], o[14], o[15]);
        return buf;
    }
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i) groups[i] = static_cast<unsigned>(o[2 * i]) << 8 | o[2 * i + 1];
    // A start of 8 means no run, since no group has that index.
    std::size_t best_start = 8, best_len = 0;
    for (std::size_t i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && groups[j] == 0) ++j;
        // The strict comparison keeps the first of several runs of equal length.
        if (j - i > best_len) {
            best_start = i;
            best_len = j - i;
        }
        i = j;
    }
    if (best_len < 2) best_start = 8;  // a single zero group stays written out
    std::string out;
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            out += "::";
            // The loop's own increment adds the last step. For 2001:db8::1 the run starts at group
            // 2 with length 5, so i goes to 6 and then to 7, the final "1".
            i += best_len - 1;
            continue;
        }
        // No separator is added at the start or right after "::", which already ends in a colon.
        if (!out.empty() && out.back() != ':') out += ':';
        std::snprintf(buf, sizeof buf, "%x", groups[i]);
        out += buf;
    }
    return out;
}

namespace {

// Appends the type name and then the value if its bytes fit the type. A value of the wrong length
// or with invalid UTF-8 leaves just "type=U64, " or the like and still counts as success; only a
// bad JSON path clears ok, and the text written up to then stays in out.
void write_value_text(std::string& out, TermType type, std::span<const std::uint8_t> value, bool& ok) {
    out += "type=";
    out += term_type_name(type);
    out += ", ";
    const bool is_eight = value.size() == 8;
    switch (type) {
        case TermType::Str:
            if (utf8_is_valid(as_chars(value))) append_debug_quoted(out, as_chars(value));
            return;
        case TermType::U64:
            if (is_eight) out += std::to_string(load_u64_be(value));
            return;
        case TermType::I64:
            if (is_eight) out += std::to_string(u64_to_i64(load_u64_be(value)));
            return;
        case TermType::F64:
            if (is_eight) out += f64_debug(u64_to_f64(load_u64_be(value)));
            return;
        case TermType::Bool:
            if (is_eight) out += load_u64_be(value) != 0 ? "true" : "false";
            return;
        case TermType::Date:
            if (is_eight) out += datetime_debug(DateTime::from_timestamp_nanos(u64_to_i64(load_u64_be(value))));
            return;
        case TermType::Facet:
            if (utf8_is_valid(as_chars(value))) {
                out += "Facet(";
                out += Facet::encoded_facet_to_text(as_chars(value));
                out += ')';
            }
            return;
        case TermType::Bytes:
            out += '[';
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (i > 0) out += ", ";
                out += std::to_string(value[i]);
            }
            out += ']';
            return;
        case TermType::IpAddr:
            if (value.size() == 16) {
                std::array<std::uint8_t, 16> octets{};
                std::memcpy(octets.data(), value.data(), 16);
                out += ipv6_text(octets);
            }
            return;
        case TermType::Json: {
            const auto end = std::find(value.begin(), value.end(), std::uint8_t{0});
            if (end == value.end()) return;
            const auto path_len = static_cast<std::size_t>(end - value.begin());
            const std::string_view path = as_chars(value.first(path_len));
            if (!utf8_is_valid(path)) {
                ok = false;
                return;
            }
            out += "path=";
            // Segment separators are shown as dots, so a dot inside a segment looks the same and
            // the text cannot be turned back into a path.
            for (const char c : path) out += c == '\x01' ? '.' : c;
            out += ", ";
            const auto leaf = value.subspan(path_len + 1);
            if (leaf.empty()) return;
            // The leaf's code is value bytes like any other: a term built from outside bytes (a query whose path
            // holds a 0 byte ends its path early) may put any byte there, and a diagnostic must not stop on it.
            const auto leaf_type = term_type_from_code(leaf[0]);
            if (!leaf_type) return;
            // The leaf is written by the same function and may itself carry the JSON code. The
            // recursion ends because each level drops at least the end-of-path byte and the code
            // byte. ok is passed by reference, so a failure further down reaches the outermost
            // caller.
            write_value_text(out, *leaf_type, leaf.subspan(1), ok);
            return;
        }
    }
}

}  // namespace

bool write_term_value_debug(std::string& out, TermType type, std::span<const std::uint8_t> value) {
    bool ok = true;
    write_value_text(out, type, value, ok);
    return ok;
}

std::optional<std::string> term_debug(const Term& term) {
    std::string out = "Term(field=" + std::to_string(term.field().id) + ", ";
    // term.type() stops the program on an invalid code in the header, unlike a bad leaf code
    // inside a JSON value, which is merely left out. On failure the partial text is discarded.
    if (!write_term_value_debug(out, term.type(), term.value_bytes())) return std::nullopt;
    out += ')';
    return out;
}

std::optional<std::string> term_query_debug(const Term& term) {
    auto inner = term_debug(term);
    if (!inner) return std::nullopt;
    return "TermQuery(" + *inner + ")";
}

std::string boost_query_debug(std::string_view wrapped_query_debug, float boost) {
    std::string out = "Boost(query=";
    out += wrapped_query_debug;
    out += ", boost=";
    out += f32_display(boost);
    out += ')';
    return out;
}

}  // namespace fendra
