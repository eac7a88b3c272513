/*
 * Checks how byte counts are turned into short texts for reading, with decimal units of 1000.
 */
#include "fendra-common/src/byte_count.hpp"

#include <gtest/gtest.h>

namespace fendra {
namespace {

TEST(ByteCount, DecimalUnitsWithTwoDecimals) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit is chosen before rounding, so one byte short of 1 PB reads "1000.00 TB". PB is the
    // last unit, hence 18446.74 PB for the largest 64-bit value.
    const Case cases[] = {{0, "0 B"},          {999, "999 B"},           {1000, "1.00 KB"},
                          {1'500'000, "1.50 MB"}, {999'999'999'999'999ULL, "1000.00 TB"},
                          {1'000'000'000'000'000ULL, "1.00 PB"}, {2'340'000'000ULL, "2.34 GB"},
                          {18'446'744'073'709'551'615ULL, "18446.74 PB"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_scaled_number(c.bytes), c.text);
    }
}

}  // namespace
}  // namespace fendra
