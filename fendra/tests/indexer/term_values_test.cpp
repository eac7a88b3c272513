// Value bytes of single-term values in a term buffer.
#include "fendra/src/indexer/term_values.hpp"

#include <gtest/gtest.h>

#include "fendra/tests/hex.hpp"

namespace fendra::indexer {
namespace {

// Checks the value bytes of a term against fixed hex, so a change of encoding that would no longer
// match terms already written to an index shows up here.
TEST(TermValues, GoldenValueBytes) {
    struct Case {
        const char* name;
        OwnedValue value;
        TermType type;
        const char* hex;
    };
    // Numbers take eight big-endian bytes that sort as the values do. For i64 the sign bit is
    // flipped, so -1 lands just below 0; a negative f64 has all its bits inverted, which makes
    // -0.0 and +0.0 different terms. Bytes go in as they are, without padding.
    const Case cases[] = {
        {"i64 -1", OwnedValue(std::int64_t{-1}), TermType::I64, "7F FF FF FF FF FF FF FF"},
        {"i64 0", OwnedValue(std::int64_t{0}), TermType::I64, "80 00 00 00 00 00 00 00"},
        {"f64 -0.0", OwnedValue(-0.0), TermType::F64, "7F FF FF FF FF FF FF FF"},
        {"f64 +0.0", OwnedValue(0.0), TermType::F64, "80 00 00 00 00 00 00 00"},
        {"bool true", OwnedValue(true), TermType::Bool, "00 00 00 00 00 00 00 01"},
        {"u64 258", OwnedValue(std::uint64_t{258}), TermType::U64, "00 00 00 00 00 00 01 02"},
        // 12.7 s after the epoch is indexed as 12 s, -12.7 s as -12 s (truncated toward zero).
        {"date 12.7 s", OwnedValue(DateTime::from_timestamp_nanos(12'700'000'000)), TermType::Date,
         "80 00 00 02 CB 41 78 00"},
        {"date -12.7 s", OwnedValue(DateTime::from_timestamp_nanos(-12'700'000'000)), TermType::Date,
         "7F FF FF FD 34 BE 88 00"},
        {"bytes", OwnedValue(BytesValue{{1, 2}}), TermType::Bytes, "01 02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(single_term_type(c.value), c.type);
        // The u64 0 is only a placeholder: the truncation drops its eight bytes and sets the
        // case's type, so the append starts from an empty value.
        Term term = Term::from_field_u64(Field{1}, 0);
        term.truncate_to_field_header(c.type, Field{1});
        append_term_value(term, c.value);
        const auto value = term.value_bytes();
        EXPECT_EQ(std::vector<std::uint8_t>(value.begin(), value.end()), fendra::testing::unhex(c.hex));
    }
    EXPECT_FALSE(single_term_type(OwnedValue("text")));
    EXPECT_FALSE(single_term_type(OwnedValue(NullValue{})));
}

}  // namespace
}  // namespace fendra::indexer
