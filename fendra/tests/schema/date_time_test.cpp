/*
 * Checks timestamps held as signed 64-bit nanoseconds since 1970 in UTC against their calendar and
 * text forms. Tables drive the conversion from calendar fields, the debug text and the RFC 3339
 * parser, and the last test fixes the wording of an error about a fast field.
 */
#include "fendra/src/schema/date_time.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace fendra {
namespace {

constexpr std::int64_t kDayNanos = 86'400LL * 1'000'000'000LL;

TEST(DateTime, CalendarConversion) {
    struct Case {
        const char* name;
        CalendarDateTime civil;
        std::int64_t nanos;
    };
    // The second number is the day of the year, not a month. The row with +01:00 has hour 1 and
    // offset 1, and taking the offset away gives the same instant as midnight in UTC.
    const Case cases[] = {
        {"epoch", {1970, 1}, 0},
        {"2000-01-01Z", {2000, 1}, 946'684'800LL * 1'000'000'000LL},
        {"2000-01-01T01:00:00+01:00", {2000, 1, 1, 0, 0, 0, 1, 0, 0}, 946'684'800LL * 1'000'000'000LL},
        {"1969-12-31Z", {1969, 365}, -kDayNanos},
        {"nanosecond kept", {1970, 1, 0, 0, 1, 5}, 1'000'000'005},
        {"leap year ordinal 366", {2024, 366}, 1'735'603'200LL * 1'000'000'000LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(datetime_to_unix_nanos(c.civil).into_timestamp_nanos(), c.nanos);
    }
    EXPECT_EQ(ordinal_day_of(2024, 12, 31), 366);
    // 31 days of January, 28 of February and 1 make 60.
    EXPECT_EQ(ordinal_day_of(2023, 3, 1), 60);
}

TEST(DateTime, DebugForm) {
    struct Case {
        std::int64_t nanos;
        const char* text;
    };
    // One nanosecond before the epoch belongs to the previous day, with a fraction that is still
    // positive. Trailing zeros of the fraction are dropped.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1'500'000'000, "1970-01-01T00:00:01.5Z"},
        {-1, "1969-12-31T23:59:59.999999999Z"},
        {std::numeric_limits<std::int64_t>::min(), "1677-09-21T00:12:43.145224192Z"},
        {std::numeric_limits<std::int64_t>::max(), "2262-04-11T23:47:16.854775807Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(datetime_debug(DateTime::from_timestamp_nanos(c.nanos)), c.text);
    }
}

TEST(DateTime, Rfc3339Parsing) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> nanos;
    };
    // Offsets are subtracted: 05:04:05+02:00 is 03:04:05Z, while -00:30 adds 1800 seconds, from
    // 1704164645 to 1704166445.
    const Case cases[] = {
        {"2024-01-02T03:04:05.123456789Z", 1'704'164'645'123'456'789LL},
        {"2024-01-02t03:04:05z", 1'704'164'645'000'000'000LL},
        {"2024-01-02T05:04:05+02:00", 1'704'164'645'000'000'000LL},
        {"2024-01-02T03:04:05.5-00:30", 1'704'166'445'500'000'000LL},
        {"2024-01-02T03:04:05.1234567891Z", 1'704'164'645'123'456'789LL},  // beyond nanoseconds is dropped
        {"2024-02-30T00:00:00Z", std::nullopt},                             // no such day
        {"2024-01-02T24:00:00Z", std::nullopt},
        {"2024-01-02T03:04:05", std::nullopt},   // no offset
        {"2024-01-02", std::nullopt},
        {"2024 was a good year", std::nullopt},
        {"2024-01-02T03:04:05Zjunk", std::nullopt},
        {"2024-01-02T03:04:05.Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_rfc3339(c.text);
        // Has to stop the test on a mismatch, because the check below reads the expected value
        // whenever parsing succeeded.
        ASSERT_EQ(parsed.has_value(), c.nanos.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->into_timestamp_nanos(), *c.nanos);
        }
    }
}

TEST(DateTime, MissingFastFieldText) {
    EXPECT_EQ(fast_field_not_available_text("preco"), "Fast field not available: 'preco'");
}

}  // namespace
}  // namespace fendra
