#pragma once
// DateTime: the engine's date value, one signed 64-bit count of nanoseconds since 1970-01-01T00:00:00Z. It carries no
// time zone: calendar forms (parsing a document's or a query's date, printing a value) exist only at the edges, and
// every conversion to a calendar form is in UTC. The representable range is the years 1677 to 2262.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fendra {

class DateTime {
public:
    constexpr DateTime() noexcept = default;

    [[nodiscard]] static constexpr DateTime from_timestamp_nanos(std::int64_t nanos) noexcept { return DateTime(nanos); }
    // The product is taken modulo 2^64, as the stored form's reader does with its microseconds.
    [[nodiscard]] static constexpr DateTime from_timestamp_micros(std::int64_t micros) noexcept {
        return DateTime(static_cast<std::int64_t>(static_cast<std::uint64_t>(micros) * 1000U));
    }
    [[nodiscard]] static constexpr DateTime from_timestamp_secs(std::int64_t secs) noexcept {
        return DateTime(static_cast<std::int64_t>(static_cast<std::uint64_t>(secs) * 1'000'000'000U));
    }

    [[nodiscard]] constexpr std::int64_t into_timestamp_nanos() const noexcept { return m_nanos; }
    // Truncated toward zero (sub-microsecond precision is lost).
    [[nodiscard]] constexpr std::int64_t into_timestamp_micros() const noexcept { return m_nanos / 1000; }
    // Truncated toward zero, then multiplied back: the form date terms carry.
    [[nodiscard]] constexpr DateTime truncate_to_seconds() const noexcept {
        return DateTime(m_nanos / 1'000'000'000 * 1'000'000'000);
    }

    friend constexpr auto operator<=>(DateTime, DateTime) noexcept = default;

private:
    constexpr explicit DateTime(std::int64_t nanos) noexcept : m_nanos(nanos) {}
    std::int64_t m_nanos = 0;
};

// A calendar date-time with its UTC offset, the date given as year and day of the year (1 to 366).
struct CalendarDateTime {
    std::int32_t year = 1970;
    std::uint16_t ordinal_day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t nanosecond = 0;
    std::int8_t offset_hours = 0;
    std::int8_t offset_minutes = 0;
    std::int8_t offset_seconds = 0;
};

// Day of the year (1..366) of a proleptic Gregorian year/month/day; the caller passes a valid date.
[[nodiscard]] std::uint16_t ordinal_day_of(std::int32_t year, unsigned month, unsigned day) noexcept;

// (days since the epoch × 86400 + seconds of the day − the offset in seconds) × 10^9 + nanosecond. The exact count is
// computed in 128 bits and then narrowed to its low 64 bits: an instant outside 1677..2262 is no meaningful date.
[[nodiscard]] DateTime datetime_to_unix_nanos(const CalendarDateTime& value) noexcept;

// RFC 3339 in UTC: "2024-01-02T03:04:05Z", with ".5" style nanoseconds (nine digits, trailing zeros removed) only
// when the sub-second part is not zero. -1 ns prints as "1969-12-31T23:59:59.999999999Z".
[[nodiscard]] std::string datetime_debug(DateTime value);

// Reads an RFC 3339 date-time ("2024-01-02T03:04:05.123456789+02:00"; "T"/"t"/" " between date and time, "Z"/"z"
// or a ±hh:mm offset) and converts it to UTC. None for any other text, and for an instant whose UTC year leaves
// -9999..9999, so that old stored data holding such a string keeps it as text.
[[nodiscard]] std::optional<DateTime> parse_rfc3339(std::string_view text) noexcept;

// The error for a field that has no fast-field column: "Fast field not available: 'name'".
[[nodiscard]] std::string fast_field_not_available_text(std::string_view field_name);

}  // namespace fendra
