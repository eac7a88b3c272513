#pragma once
// How the query parser reads the value text of a non-text field. None of the readings trims blanks. A failure is
// given as its printed form, which the parser error carries:
//   integers  ParseIntError { kind: Empty | InvalidDigit | PosOverflow | NegOverflow }
//   floats    ParseFloatError { kind: Empty | Invalid }
//   flags     ParseBoolError
//   dates     DateTimeParseError("text")
//   addresses AddrParseError(Ip)
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "fendra/src/schema/date_time.hpp"

namespace fendra::query_parser {

// An optional "+" and one or more ASCII digits. Digits are read from the left, so the first fault met decides
// between InvalidDigit and PosOverflow.
[[nodiscard]] std::expected<std::uint64_t, std::string> read_u64(std::string_view text);
// An optional "+" or "-" and one or more ASCII digits.
[[nodiscard]] std::expected<std::int64_t, std::string> read_i64(std::string_view text);
// An optional sign, then digits with an optional fraction and an optional exponent (at least one digit before or
// after the point), or "inf", "infinity" or "nan" in any letter case. Out-of-range magnitudes read as infinity or
// zero, as a decimal reading rounds them.
[[nodiscard]] std::expected<double, std::string> read_f64(std::string_view text);
// Exactly "true" or "false".
[[nodiscard]] std::expected<bool, std::string> read_bool(std::string_view text);
// RFC 3339 with its offset, for an instant that a date term can hold (about the years 1677 to 2262): a later or
// earlier one would wrap around into some other date.
[[nodiscard]] std::expected<DateTime, std::string> read_date(std::string_view text);
// An IPv4 address (dotted decimal) in its IPv4-mapped IPv6 form, or an IPv6 address: the 16 octets.
[[nodiscard]] std::expected<std::array<std::uint8_t, 16>, std::string> read_ip(std::string_view text);

}  // namespace fendra::query_parser
