// JSON terms from user text: the path writer's bytes, the typed reading of value texts (date, i64, u64, f64, bool,
// nothing) with their exact term bytes, dates whose nanoseconds would wrap, and the tokenised text terms.
#include "fendra/src/core/json_utils.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra {
namespace {

// The term of a JSON field 3 at the path "a.b": header, path, end of path, type code, value.
std::vector<std::uint8_t> json_bytes(char type, std::uint64_t value) {
    // The field number takes four bytes, 'j' marks a JSON term, and 0x01 stands between the path
    // segments a and b.
    std::vector<std::uint8_t> out = {0, 0, 0, 3, 'j', 'a', 0x01, 'b', 0x00, static_cast<std::uint8_t>(type)};
    // The most significant byte goes first, so value 1 becomes seven zero bytes and then 0x01.
    // Comparing such bytes from the left orders the values as unsigned numbers.
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    return out;
}

// Each text gets a new term, since the writer can only be made over a term without a value. The
// writer fills that local term, so both live until the reading is returned.
std::optional<Term> read(std::string_view text) {
    Term term = Term::with_capacity(32);
    JsonTermWriter writer = json_term_writer_for_path(Field{3}, "a.b", false, term);
    return json_term_from_user_input(writer, text);
}

TEST(JsonTermWriterForPath, WritesTheHeaderAndTheSegments) {
    Term term = Term::with_capacity(8);
    // Field 258 is 0x0102, which shows the byte order of the header as 0, 0, 1, 2. The escaped dot
    // stays a literal '.' inside the first segment, while the plain one splits the path. The
    // finished term has 18 bytes and so must outgrow its capacity of 8.
    JsonTermWriter writer = json_term_writer_for_path(Field{258}, "k8s\\.node.x", false, term);
    // The path has to be closed before the value is appended: this adds the 0x00 and the type code
    // 's' that separate the two.
    writer.close_path_and_set_type(TermType::Str);
    term.append_bytes(std::string_view("v"));
    const std::vector<std::uint8_t> expected = {0, 0, 1, 2, 'j', 'k', '8', 's', '.', 'n', 'o', 'd', 'e',
                                                0x01, 'x', 0x00, 's', 'v'};
    EXPECT_EQ(std::vector<std::uint8_t>(term.serialized().begin(), term.serialized().end()), expected);
    Term expanded = Term::with_capacity(8);
    JsonTermWriter dots = json_term_writer_for_path(Field{0}, "a\\.b", true, expanded);
    dots.close_path_and_set_type(TermType::Bool);
    // value_bytes starts after the field number and the 'j', so index 0 is the 'a' and index 1 the
    // separator.
    EXPECT_EQ(expanded.value_bytes()[1], 0x01);  // the escaped dot is expanded by the writer
}

TEST(JsonTermWriterForPath, ATermWithAValueIsACallerFault) {
    // This term already holds "x", and a path written after it would make bytes that no longer
    // parse as header, path and value.
    Term term = Term::from_field_text(Field{0}, "x");
    EXPECT_DEATH((void)json_term_writer_for_path(Field{0}, "a", false, term), "assertion failed: self.is_empty\\(\\)");
}

TEST(JsonTermFromUserInput, TakesTheFirstTypeTheTextReadsAs) {
    const std::int64_t date_secs = 1577934245;  // 2020-01-02T03:04:05Z
    struct Case {
        const char* name;
        std::string_view text;
        // No value means that none of the types can read the text.
        std::optional<std::vector<std::uint8_t>> bytes;
    };
    // The order of attempts decides the type: 9223372036854775807 still fits i64,
    // 18446744073709551615 fits only u64, and one more than that is left to f64. 1e400 is beyond
    // the largest double yet is kept as infinity, not refused. The date with an offset is 05:04:05
    // less two hours, the same instant as the first date without its fraction.
    const Case cases[] = {
        {"date, fraction dropped", "2020-01-02T03:04:05.9Z",
         json_bytes('d', i64_to_u64(date_secs * 1'000'000'000))},
        {"date with an offset, in UTC", "2020-01-02T05:04:05+02:00",
         json_bytes('d', i64_to_u64(date_secs * 1'000'000'000))},
        {"negative integer", "-5", json_bytes('i', i64_to_u64(-5))},
        {"plus sign", "+7", json_bytes('i', i64_to_u64(7))},
        {"largest i64", "9223372036854775807", json_bytes('i', i64_to_u64(INT64_MAX))},
        {"above i64: u64", "18446744073709551615", json_bytes('u', UINT64_MAX)},
        {"above u64: f64", "18446744073709551616", json_bytes('f', f64_to_u64(18446744073709551616.0))},
        {"float", "1.5", json_bytes('f', f64_to_u64(1.5))},
        {"overflowing float", "1e400", json_bytes('f', f64_to_u64(INFINITY))},
        {"exponent", "-2e3", json_bytes('f', f64_to_u64(-2000.0))},
        {"leading point", ".5", json_bytes('f', f64_to_u64(0.5))},
        {"infinity word", "inf", json_bytes('f', f64_to_u64(INFINITY))},
        {"infinity long word", "-Infinity", json_bytes('f', f64_to_u64(-INFINITY))},
        {"true", "true", json_bytes('o', 1)},
        {"false", "false", json_bytes('o', 0)},
        {"word", "hello", std::nullopt},
        {"capital bool", "True", std::nullopt},
        {"two signs", "+-5", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"nan payload", "nan(1)", std::nullopt},
        {"empty", "", std::nullopt},
        {"trailing space", "5 ", std::nullopt},
        {"date without offset", "2020-01-02T03:04:05", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = read(c.text);
        if (!c.bytes) {
            // There is no term to compare bytes with, so the loop must move on before got is
            // dereferenced.
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(std::vector<std::uint8_t>(got->serialized().begin(), got->serialized().end()), *c.bytes);
    }
    // "nan" reads as a float whose bits are a NaN.
    const auto nan = read("nan");
    ASSERT_TRUE(nan);
    // Only the type is compared, because many different bit patterns are NaN.
    EXPECT_EQ(json_term_value_type(*nan), TermType::F64);
}

// Dates outside about 1677..2262 have no signed 64-bit nanosecond count: they are no date reading (the count would
// wrap into some other date), and no other type reads them either.
TEST(JsonTermFromUserInput, DatesBeyondTheNanosecondRangeAreNotDates) {
    // A signed 64-bit count of nanoseconds spans about 292 years on either side of 1970. The year
    // 1600 is 370 years before it and 2300 is 330 after, so both fall outside.
    EXPECT_FALSE(read("1600-01-01T00:00:00Z"));
    EXPECT_FALSE(read("2300-06-01T00:00:00Z"));
    EXPECT_FALSE(read("9999-12-31T23:59:59Z"));
    // 270 years before 1970 and 292 after it still fit, the second by only a few months.
    ASSERT_TRUE(read("1700-01-01T00:00:00Z"));
    ASSERT_TRUE(read("2262-01-01T00:00:00Z"));
    // One second before 1970 is a negative count, which is still a valid date.
    EXPECT_EQ(json_term_value_type(*read("1969-12-31T23:59:59Z")), TermType::Date);
}

TEST(JsonTextTerms, OneTermPerTokenSharingThePathPrefix) {
    Analyzer analyzer = *tokenizer_manager_default().get("whitespace");
    Term term = Term::with_capacity(16);
    JsonTermWriter writer = json_term_writer_for_path(Field{3}, "a.b", false, term);
    // The terms share one writer, so each token has to replace the one before it after the path.
    // Without that the second term would end in "redcar".
    const auto terms = json_text_terms(writer, "red car", analyzer);
    ASSERT_EQ(terms.size(), 2u);
    const std::vector<std::uint8_t> prefix = {0, 0, 0, 3, 'j', 'a', 0x01, 'b', 0x00, 's'};
    auto with = [&](std::string_view tail) {
        std::vector<std::uint8_t> v = prefix;
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // The first member is the token's position in the text, 0 for "red" and 1 for "car".
    EXPECT_EQ(terms[0].first, 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(terms[0].second.serialized().begin(), terms[0].second.serialized().end()),
              with("red"));
    EXPECT_EQ(terms[1].first, 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(terms[1].second.serialized().begin(), terms[1].second.serialized().end()),
              with("car"));
    // A text without tokens gives no terms, not a single term made of the bare prefix.
    EXPECT_TRUE(json_text_terms(writer, "   ", analyzer).empty());
}

}  // namespace
}  // namespace fendra
