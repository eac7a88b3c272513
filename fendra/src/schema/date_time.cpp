/*
 * Converts calendar dates to DateTime's nanosecond count and back, and builds one error text. On
 * the way in, days_from_civil turns the date into a day number, the time and UTC offset are folded
 * in as seconds, and the sum is scaled to nanoseconds in 128 bits. Printing runs the other way:
 * floor_div splits the count into days and seconds of the day, and civil_from_days recovers the
 * date. The two day functions must stay exact inverses. No state is kept between calls.
 */
#include "fendra/src/schema/date_time.hpp"

#include <array>
#include <cstdio>

namespace fendra {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

constexpr bool is_leap(std::int64_t year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days from 1970-01-01 to year-month-day in the proleptic Gregorian calendar (the era-based civil algorithm: years
// are shifted to start in March so that the leap day ends the year).
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
    y -= m <= 2 ? 1 : 0;
    // Subtracting 399 first makes the truncating division round down for negative years, so yoe
    // stays in 0..399 and its cast to unsigned never sees a negative number.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days, and 719468 is the distance from 0000-03-01 to the epoch. For
    // 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Undoes days_from_civil. Day -1 gives era 4, doe 135079, yoe 369, doy 305 and mp 9, which is
// 1969-12-31.
constexpr Civil civil_from_days(std::int64_t z) noexcept {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365; otherwise the last days of a cycle would
    // spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Rounds down where C++ division truncates toward zero, so instants before 1970 land in the right
// second and day: floor_div(-1, 86400) is -1, not 0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Reads exactly `count` ASCII digits at `pos`.
std::optional<unsigned> digits(std::string_view text, std::size_t pos, std::size_t count) noexcept {
    if (pos + count > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

// The month indexes the table, so the caller must have checked that it is 1 to 12.
unsigned days_in_month(std::int64_t year, unsigned month) noexcept {
    constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::uint16_t ordinal_day_of(std::int32_t year, unsigned month, unsigned day) noexcept {
    return static_cast<std::uint16_t>(days_from_civil(year, month, day) - days_from_civil(year, 1, 1) + 1);
}

DateTime datetime_to_unix_nanos(const CalendarDateTime& v) noexcept {
    const __int128 days = days_from_civil(v.year, 1, 1) + (v.ordinal_day - 1);
    // The parts are summed with their own signs, so an offset of -05:30 needs both -5 hours and
    // -30 minutes, giving -19800 seconds.
    const __int128 offset = v.offset_hours * 3600 + v.offset_minutes * 60 + v.offset_seconds;
    const __int128 seconds = days * kSecondsPerDay + v.hour * 3600 + v.minute * 60 + v.second - offset;
    const __int128 nanos = seconds * kNanosPerSecond + v.nanosecond;
    return DateTime::from_timestamp_nanos(static_cast<std::int64_t>(static_cast<unsigned __int128>(nanos)));
}

std::string datetime_debug(DateTime value) {
    const std::int64_t nanos = value.into_timestamp_nanos();
    const std::int64_t secs = floor_div(nanos, kNanosPerSecond);
    // The remainder is taken directly: secs * 10^9 would overflow for the smallest instants.
    const std::int64_t sub = (nanos % kNanosPerSecond + kNanosPerSecond) % kNanosPerSecond;
    const std::int64_t days = floor_div(secs, kSecondsPerDay);
    // Never negative, because days was rounded down: for -1 ns, secs is -1, days is -1 and sod is
    // 86399, printed as 23:59:59.
    const std::int64_t sod = secs - days * kSecondsPerDay;
    const Civil c = civil_from_days(days);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(c.year), c.month,
                  c.day, static_cast<long long>(sod / 3600), static_cast<long long>(sod / 60 % 60),
                  static_cast<long long>(sod % 60));
    std::string out = buf;
    // The zero padding keeps the digits' place value: 5000000 ns becomes "005000000", then "005".
    // A nonzero sub has a nonzero digit, so the trimming stops before the string is empty.
    if (sub != 0) {
        std::snprintf(buf, sizeof buf, "%09lld", static_cast<long long>(sub));
        std::string frac = buf;
        while (frac.back() == '0') frac.pop_back();
        out += '.';
        out += frac;
    }
    out += 'Z';
    return out;
}

std::optional<DateTime> parse_rfc3339(std::string_view t) noexcept {
    // date-fullyear "-" date-month "-" date-mday
    const auto year = digits(t, 0, 4);
    const auto month = digits(t, 5, 2);
    const auto day = digits(t, 8, 2);
    // The digit reads come first: once the day has been read, the text has at least 10 characters
    // and both dash positions exist.
    if (!year || !month || !day || t[4] != '-' || t[7] != '-') return std::nullopt;
    // The month is tested before days_in_month uses it as an index.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
    if (t.size() < 11 || (t[10] != 'T' && t[10] != 't' && t[10] != ' ')) return std::nullopt;
    // partial-time: hh ":" mm ":" ss [ "." 1*DIGIT ]
    const auto hour = digits(t, 11, 2);
    const auto minute = digits(t, 14, 2);
    const auto second = digits(t, 17, 2);
    // Requiring 20 characters guarantees that t[19] exists below, and refuses a time with no
    // offset.
    if (!hour || !minute || !second || t.size() < 20 || t[13] != ':' || t[16] != ':') return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    std::size_t pos = 19;
    std::uint32_t nanosecond = 0;
    if (t[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        // Weight of the next digit: ".123" adds 100000000, 20000000 and 3000000. After nine digits
        // it reaches 0, so further digits add nothing.
        std::uint32_t scale = 100'000'000;
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9') {
            // Digits past the ninth are below a nanosecond: they are read over and dropped.
            nanosecond += static_cast<std::uint32_t>(t[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }
    // time-offset: "Z" / ("+" / "-") hh ":" mm
    if (pos >= t.size()) return std::nullopt;
    std::int64_t offset_seconds = 0;
    if (t[pos] == 'Z' || t[pos] == 'z') {
        ++pos;
    } else if (t[pos] == '+' || t[pos] == '-') {
        const auto oh = digits(t, pos + 1, 2);
        const auto om = digits(t, pos + 4, 2);
        if (!oh || !om || t[pos + 3] != ':' || *oh > 23 || *om > 59) return std::nullopt;
        // The cast to a signed type precedes the multiplication by -1, which would wrap in
        // unsigned arithmetic.
        offset_seconds = static_cast<std::int64_t>(*oh * 3600 + *om * 60) * (t[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != t.size()) return std::nullopt;

    const std::int64_t days = days_from_civil(*year, *month, *day);
    const std::int64_t utc_seconds = days * kSecondsPerDay + *hour * 3600 + *minute * 60 + *second - offset_seconds;
    // The year is tested after the offset is applied: 9999-12-31T23:30:00-01:00 falls in UTC year
    // 10000 and is refused.
    const std::int64_t utc_year = civil_from_days(floor_div(utc_seconds, kSecondsPerDay)).year;
    if (utc_year < -9999 || utc_year > 9999) return std::nullopt;
    const __int128 nanos = static_cast<__int128>(utc_seconds) * kNanosPerSecond + nanosecond;
    return DateTime::from_timestamp_nanos(static_cast<std::int64_t>(static_cast<unsigned __int128>(nanos)));
}

// The name is inserted as it stands, without escaping.
std::string fast_field_not_available_text(std::string_view field_name) {
    std::string out = "Fast field not available: '";
    out += field_name;
    out += '\'';
    return out;
}

}  // namespace fendra
