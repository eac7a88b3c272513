/*
 * Turns the text of a single value into a number, a boolean, a date or an IP address, or into an
 * error string that names the kind of failure. The number readers demand that the whole text is
 * used, so surrounding spaces or trailing characters are errors. Integers that do not fit are
 * refused, whereas floats that do not fit become infinity or zero. The functions share no state
 * and can be called in any order.
 */
#include "fendra/src/query/query_parser/value_reading.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "fendra-common/src/debug_text.hpp"

namespace fendra::query_parser {

namespace {

std::string int_error(std::string_view kind) { return "ParseIntError { kind: " + std::string(kind) + " }"; }
std::string float_error(std::string_view kind) { return "ParseFloatError { kind: " + std::string(kind) + " }"; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `a` is folded, and only its ASCII letters, so `b` must be passed in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// Magnitude of the digits read so far, in the direction of the sign; false when it leaves the type.
template <typename T>
bool accumulate(T& value, char digit, bool negative) {
    // A negative number is built by subtracting digits, so the lowest int64, -9223372036854775808,
    // is read without first forming its positive counterpart, which would not fit. After a false
    // return `value` holds a wrapped result and must be dropped.
    const T d = static_cast<T>(digit - '0');
    if (__builtin_mul_overflow(value, T{10}, &value)) return false;
    return negative ? !__builtin_sub_overflow(value, d, &value) : !__builtin_add_overflow(value, d, &value);
}

// Digits are checked from left to right and the first problem wins: a number that overflows before
// a stray letter reports the overflow. A lone sign is InvalidDigit, not Empty. With `allow_minus`
// off, a leading '-' reaches the digit loop and fails there as InvalidDigit.
template <typename T>
std::expected<T, std::string> read_integer(std::string_view text, bool allow_minus) {
    if (text.empty()) return std::unexpected(int_error("Empty"));
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || (allow_minus && text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
        if (text.size() == 1) return std::unexpected(int_error("InvalidDigit"));
    }
    T value = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::unexpected(int_error("InvalidDigit"));
        if (!accumulate(value, text[i], negative)) return std::unexpected(int_error(negative ? "NegOverflow" : "PosOverflow"));
    }
    return value;
}

}  // namespace

std::expected<std::uint64_t, std::string> read_u64(std::string_view text) {
    return read_integer<std::uint64_t>(text, false);
}

std::expected<std::int64_t, std::string> read_i64(std::string_view text) { return read_integer<std::int64_t>(text, true); }

// The grammar is checked by hand before std::from_chars converts, and the same pass collects the
// digit counts needed if the result is out of range.
std::expected<double, std::string> read_f64(std::string_view text) {
    if (text.empty()) return std::unexpected(float_error("Empty"));
    const bool negative = text[0] == '-';
    // std::from_chars does not accept a leading '+', so the sign is removed here and applied at
    // the end. A second sign, as in "+-1", then fails for lack of mantissa digits.
    std::string_view body = text[0] == '+' || text[0] == '-' ? text.substr(1) : text;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    // digits [. digits] [e|E [+|-] digits], with a digit somewhere in the mantissa.
    std::size_t i = 0, mantissa_digits = 0, leading_digits = 0;
    bool seen_nonzero = false;
    // `leading_digits` skips leading zeros, so "00120.5" counts 3, the number of integer digits
    // that carry magnitude.
    for (; i < body.size() && is_digit(body[i]); ++i, ++mantissa_digits)
        if (seen_nonzero || body[i] != '0') {
            seen_nonzero = true;
            ++leading_digits;
        }
    // Counts the zeros between the point and the first nonzero digit when the integer part is all
    // zeros: 2 for "0.0012".
    long leading_zero_fraction = 0;
    if (i < body.size() && body[i] == '.') {
        for (++i; i < body.size() && is_digit(body[i]); ++i, ++mantissa_digits) {
            if (!seen_nonzero && body[i] == '0') ++leading_zero_fraction;
            seen_nonzero = seen_nonzero || body[i] != '0';
        }
    }
    if (mantissa_digits == 0) return std::unexpected(float_error("Invalid"));
    long exponent = 0;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) exponent_negative = body[i++] == '-';
        if (i == body.size()) return std::unexpected(float_error("Invalid"));
        // The cap keeps the exponent from overflowing `long` on a very long digit run. Further
        // digits are still consumed, so the text stays valid.
        for (; i < body.size() && is_digit(body[i]); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (body[i] - '0');
        if (exponent_negative) exponent = -exponent;
    }
    if (i != body.size()) return std::unexpected(float_error("Invalid"));
    double value = 0.0;
    // On an out-of-range result from_chars leaves `value` unmodified and does not say in which
    // direction it failed, so the branch below has to work that out.
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // The decimal exponent of the first significant digit tells an overflow from an underflow.
        const long magnitude = leading_digits > 0 ? static_cast<long>(leading_digits) + exponent
                                                  : exponent - leading_zero_fraction;
        // "1e400" gives 1 + 400 = 401 and becomes infinity; "0.001e-400" gives -400 - 2 = -402 and
        // becomes zero.
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::unexpected(float_error("Invalid"));
    }
    // Negating at the end also keeps the sign of zero, so "-0" and a negative underflow give -0.0.
    return negative ? -value : value;
}

std::expected<bool, std::string> read_bool(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::unexpected(std::string("ParseBoolError"));
}

std::expected<DateTime, std::string> read_date(std::string_view text) {
    // The reader keeps the low 64 bits of the exact count of nanoseconds: a wrapped instant lands centuries away
    // from the year the text names, a faithful one within a day of it.
    if (const std::optional<DateTime> date = parse_rfc3339(text)) {
        // The year is taken from the first four characters as written. One year of difference is
        // allowed because an offset can carry the instant over New Year: 2023-12-31T23:30:00-01:00
        // is already 2024 in UTC. A wrap moves the instant by multiples of 2^64 nanoseconds, about
        // 584 years, far beyond that allowance.
        int written_year = 0;
        std::from_chars(text.data(), text.data() + std::min<std::size_t>(4, text.size()), written_year);
        const std::string utc = datetime_debug(*date);
        int utc_year = 0;
        std::from_chars(utc.data(), utc.data() + utc.size(), utc_year);
        if (utc.front() != '-' && std::abs(utc_year - written_year) <= 1) return *date;
    }
    return std::unexpected("DateTimeParseError(" + debug_quoted(text) + ")");
}

std::expected<std::array<std::uint8_t, 16>, std::string> read_ip(std::string_view text) {
    const std::string owned(text);  // inet_pton reads a C string; an inner NUL makes the text fail, as it should
    std::array<std::uint8_t, 16> octets{};
    if (owned.size() == text.size() && owned.find('\0') == std::string::npos) {
        std::uint8_t v4[4];
        if (inet_pton(AF_INET, owned.c_str(), v4) == 1) {
            octets[10] = 0xFF;
            octets[11] = 0xFF;
            std::copy(v4, v4 + 4, octets.begin() + 12);
            return octets;
        }
        if (inet_pton(AF_INET6, owned.c_str(), octets.data()) == 1) return octets;
    }
    return std::unexpected(std::string("AddrParseError(Ip)"));
}

}  // namespace fendra::query_parser
