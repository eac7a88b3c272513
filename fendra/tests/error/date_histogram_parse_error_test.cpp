/*
 * Compares the debug text of DateHistogramParseError with a literal for five kinds, each built
 * from a kind and the offending input.
 */
#include "fendra/src/error/date_histogram_parse_error.hpp"

#include <gtest/gtest.h>

namespace fendra {
namespace {

TEST(DateHistogramParseError, DebugFormIsTheKindNameAndTheQuotedValue) {
    using K = DateHistogramParseError::Kind;
    struct Case {
        K kind;
        const char* value;
        const char* debug;
    };
    // The last row shows the escaping: the three characters a"b come out as "a\"b", with a
    // backslash before the inner quote.
    const Case cases[] = {
        {K::UnitNotRecognized, "3fortnights", "UnitNotRecognized(\"3fortnights\")"},
        {K::NumberMissing, "d", "NumberMissing(\"d\")"},
        {K::UnitMissing, "30", "UnitMissing(\"30\")"},
        {K::InvalidOffset, "+-1d", "InvalidOffset(\"+-1d\")"},
        {K::OutOfBounds, "a\"b", "OutOfBounds(\"a\\\"b\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debug);
        EXPECT_EQ(DateHistogramParseError(c.kind, c.value).debug(), c.debug);
    }
}

}  // namespace
}  // namespace fendra
