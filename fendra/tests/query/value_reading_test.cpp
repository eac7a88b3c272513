// The query parser's readings of non-text values: integers, floats, flags, dates and IP addresses, with the printed
// form of every failure.
#include "fendra/src/query/query_parser/value_reading.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fendra::query_parser {
namespace {

// Each reader returns either a value or an error text, and read_outcome folds both into one
// string. A table row can then pair an input with its expected print, whether it succeeds or
// fails. The integer, float and flag tests go through it. Dates and addresses are checked
// directly, since their values are a timestamp and sixteen bytes.
template <typename T>
std::string read_outcome(const std::expected<T, std::string>& r) {
    if (!r) return r.error();
    if constexpr (std::is_floating_point_v<T>) {
        // A NaN may carry a sign that printf shows on some platforms, so it gets a fixed name
        // here.
        if (std::isnan(*r)) return "nan";
        char buffer[64];
        // Seventeen significant digits tell any two doubles apart, and %g drops trailing zeros, so
        // 1e3 prints as 1000; std::to_string would cut 1e-10 to zeros.
        std::snprintf(buffer, sizeof buffer, "%.17g", *r);
        return buffer;
    } else if constexpr (std::is_same_v<T, bool>) {
        return *r ? "true" : "false";
    } else {
        return std::to_string(*r);
    }
}

struct Case {
    const char* text;
    const char* expected;
};

TEST(ValueReading, Integers) {
    const Case u64_cases[] = {
        {"0", "0"}, {"+12", "12"}, {"18446744073709551615", "18446744073709551615"},       // valid
        {"", "ParseIntError { kind: Empty }"}, {"+", "ParseIntError { kind: InvalidDigit }"},  // invalid
        {"-1", "ParseIntError { kind: InvalidDigit }"}, {" 1", "ParseIntError { kind: InvalidDigit }"},
        {"1 ", "ParseIntError { kind: InvalidDigit }"}, {"1x", "ParseIntError { kind: InvalidDigit }"},
        {"18446744073709551616", "ParseIntError { kind: PosOverflow }"},  // boundary
        // Read from the left: the overflow comes before the stray letter.
        {"999999999999999999999x", "ParseIntError { kind: PosOverflow }"},
    };
    for (const Case& c : u64_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_outcome(read_u64(c.text)), c.expected);
    }
    // The lowest value, -2^63, has no positive counterpart in 64 bits. Reading the digits as a
    // positive number and negating afterwards would refuse it, so this row guards the negative
    // side separately.
    const Case i64_cases[] = {
        {"-9223372036854775808", "-9223372036854775808"}, {"9223372036854775807", "9223372036854775807"},
        {"-0", "0"}, {"-", "ParseIntError { kind: InvalidDigit }"},
        {"9223372036854775808", "ParseIntError { kind: PosOverflow }"},
        {"-9223372036854775809", "ParseIntError { kind: NegOverflow }"},
    };
    for (const Case& c : i64_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_outcome(read_i64(c.text)), c.expected);
    }
}

TEST(ValueReading, FloatsAndFlags) {
    // Out-of-range numbers are no errors: 1e400 exceeds the largest double, about 1.8e308, and
    // becomes infinity, while 1e-400 becomes 0. In "0.0000001e-320" the exponent alone is still
    // representable, but the value is 1e-327, below half the smallest double, about 4.9e-324, so
    // it also gives 0.
    const Case cases[] = {
        {"1.5", "1.5"}, {"-2", "-2"}, {"+.5", "0.5"}, {"3.", "3"}, {"1e3", "1000"}, {"1E-2", "0.01"},
        {"INF", "inf"}, {"-Infinity", "-inf"}, {"NaN", "nan"}, {"1e400", "inf"}, {"-1e400", "-inf"},
        {"1e-400", "0"}, {"0.0000001e-320", "0"},
        {"", "ParseFloatError { kind: Empty }"}, {".", "ParseFloatError { kind: Invalid }"},
        {"e5", "ParseFloatError { kind: Invalid }"}, {"1e", "ParseFloatError { kind: Invalid }"},
        {" 1", "ParseFloatError { kind: Invalid }"}, {"0x10", "ParseFloatError { kind: Invalid }"},
        {"infinit", "ParseFloatError { kind: Invalid }"}, {"1,5", "ParseFloatError { kind: Invalid }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_outcome(read_f64(c.text)), c.expected);
    }
    EXPECT_EQ(read_outcome(read_bool("true")), "true");
    EXPECT_EQ(read_outcome(read_bool("false")), "false");
    // Only the exact lower-case words count. The text is added to the message because no trace
    // names the failing input here.
    for (const char* text : {"True", "1", "", "true "}) EXPECT_EQ(read_outcome(read_bool(text)), "ParseBoolError") << text;
}

TEST(ValueReading, DatesAndAddresses) {
    const auto date = read_date("1970-01-01T00:00:01.5+00:00");
    ASSERT_TRUE(date);
    // A fraction of one digit means tenths: 1.5 seconds after the epoch is 1,500,000,000
    // nanoseconds.
    EXPECT_EQ(date->into_timestamp_nanos(), 1'500'000'000);
    EXPECT_EQ(read_date("2024-13-01T00:00:00Z").error(), "DateTimeParseError(\"2024-13-01T00:00:00Z\")");
    // Regression: a year a date term cannot hold used to wrap around into another date.
    EXPECT_EQ(read_date("9999-01-01T00:00:00Z").error(), "DateTimeParseError(\"9999-01-01T00:00:00Z\")");
    // A signed 64-bit count of nanoseconds from 1970 reaches from September 1677 to April 2262, so
    // these two dates lie just inside its ends.
    EXPECT_TRUE(read_date("2262-01-01T00:00:00Z"));
    EXPECT_TRUE(read_date("1678-01-01T00:00:00Z"));
    const auto v4 = read_ip("192.168.0.1");
    ASSERT_TRUE(v4);
    // An IPv4 address is held in its IPv6-mapped form: ten zero bytes, two of 0xFF, then the four
    // original bytes.
    EXPECT_EQ(*v4, (std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 192, 168, 0, 1}));
    const auto v6 = read_ip("2001:db8::1");
    ASSERT_TRUE(v6);
    EXPECT_EQ((*v6)[0], 0x20);
    EXPECT_EQ((*v6)[15], 1);
    const std::string_view bad_addresses[] = {"", "1.2.3", "256.0.0.1", "::g", std::string_view("1.2.3.4\0", 8), " 1.2.3.4"};
    for (const std::string_view bad : bad_addresses)
        EXPECT_EQ(read_ip(bad).error(), "AddrParseError(Ip)") << bad;
}

}  // namespace
}  // namespace fendra::query_parser
