/*
 * Checks the JSON reader, its error type, the writer and the record layer against exact text, down
 * to the line and column inside a message. The larger tests are tables: a case holds an input and
 * the text expected from it, and one loop compares them under a trace that names the case. Reader
 * and writer then meet in a round trip over seeded random trees. The record tests go a step
 * further: text becomes a Value, read_record matches it with a FieldSpec table, and a callback
 * receives the declared fields by index. Since messages are compared whole, a changed word or
 * column in the library fails here.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fendra-common/src/json_reader.hpp"
#include "fendra-common/src/json_record.hpp"
#include "fendra-common/src/json_writer.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::json {
namespace {

// Folds both outcomes into one string, so a table can compare with a single EXPECT_EQ. An input
// that is wrongly accepted shows up as "parsed" next to the message that was expected.
std::string parse_error(std::string_view text, ParseOptions options = {}) {
    const auto r = parse(text, options);
    if (r) return "parsed";
    return r.error().display();
}

TEST(JsonReader, SyntaxErrorsCarryLineAndColumn) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // Columns count bytes from 1 and name the byte at which the reader gave up: in `[nope]` the
    // `n` could begin `null`, so the error falls on the `o`, column 3. At the end of input the
    // column is the number of bytes already read on that line, hence 0 for the empty text. An
    // overflowing number is reported at its last digit, as in `1e400` at column 5, and a lone
    // surrogate at the last hex digit of its escape.
    const Case cases[] = {
        {"empty", "", "EOF while parsing a value at line 1 column 0"},
        {"blank only", "   \n ", "EOF while parsing a value at line 2 column 1"},
        {"open object", "{", "EOF while parsing an object at line 1 column 1"},
        {"open list", "[1, 2", "EOF while parsing a list at line 1 column 5"},
        {"missing colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"trailing characters", "{} x", "trailing characters at line 1 column 4"},
        {"trailing after number", "12 3", "trailing characters at line 1 column 4"},
        {"leading zero", "01", "trailing characters at line 1 column 2"},
        {"second line", "{\n  \"a\": tru\n}", "expected ident at line 2 column 11"},
        {"bare word", "[nope]", "expected ident at line 1 column 3"},
        {"no value", "[,]", "expected value at line 1 column 2"},
        {"trailing comma in list", "[1,]", "trailing comma at line 1 column 4"},
        {"trailing comma in object", "{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
        {"missing comma", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"missing comma in object", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"control character", "\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"bad escape", "\"\\x\"", "invalid escape at line 1 column 3"},
        {"lone surrogate", "\"\\ud800x\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"lone trailing surrogate", "\"\\udc00\"", "lone trailing surrogate in hex escape at line 1 column 7"},
        {"open string", "\"abc", "EOF while parsing a string at line 1 column 4"},
        {"invalid utf-8", "\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"minus alone", "-", "EOF while parsing a value at line 1 column 1"},
        {"bad fraction", "1.x", "invalid number at line 1 column 3"},
        {"bad exponent", "1e+", "EOF while parsing a value at line 1 column 3"},
        {"huge float", "1e400", "number out of range at line 1 column 5"},
        {"huge negative", "[-2e308]", "number out of range at line 1 column 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_error(c.text), c.error);
    }
}

// The default limit lets 128 levels through and stops at the bracket that opens level 129. Objects
// count as levels too: with max_depth 3, the list inside `[[{"a":` is the fourth level, and its
// bracket stands at column 8.
TEST(JsonReader, NestingLimit) {
    const std::string ok = std::string(128, '[') + std::string(128, ']');
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    EXPECT_EQ(parse_error(ok), "parsed");
    EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 129");
    EXPECT_EQ(parse_error("[[{\"a\":[]}]]", {.max_depth = 3}), "recursion limit exceeded at line 1 column 8");
    // A huge limit is clamped, so a hostile nesting cannot exhaust the stack.
    const std::string hostile(100000, '[');
    // Column 1025 shows the ceiling is 1024 levels, whatever larger limit the caller asks for.
    EXPECT_EQ(parse_error(hostile, {.max_depth = 0xFFFFFFFF}), "recursion limit exceeded at line 1 column 1025");
}

TEST(JsonReader, ValuesAndPositions) {
    // Covers three things at once: blanks around the document including `\r\n`, a surrogate pair
    // that must join into one four-byte character, and a repeated key.
    const Value v = MUST(parse(" {\"a\": [1, -2, 3.5, true, null, \"x\\u00e9\\ud83d\\ude00\"],\n \"a\": {}} \r\n"));
    const auto& members = *v.as_object();
    ASSERT_EQ(members.size(), 2u);  // duplicate keys are kept, in order
    EXPECT_EQ(members[0].key, "a");
    EXPECT_EQ(members[1].key, "a");
    // A key's position is its closing quote: on the second line a blank, a quote and the `a` come
    // before it, which makes column 4.
    EXPECT_EQ(members[1].key_position, (Position{2, 4}));
    // With a repeated key, find returns the first member. The later one can be reached only by
    // walking the members.
    EXPECT_EQ(v.find("a"), &members[0].value);
    const auto& items = *members[0].value.as_array();
    EXPECT_EQ(*items[0].as_u64(), 1u);
    EXPECT_EQ(*items[1].as_i64(), -2);
    EXPECT_EQ(*items[2].as_f64(), 3.5);
    EXPECT_EQ(*items[3].as_bool(), true);
    EXPECT_TRUE(items[4].is_null());
    EXPECT_EQ(*items[5].as_string(), "x\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(items[0].position(), (Position{1, 9}));
    EXPECT_EQ(items[2].position(), (Position{1, 18}));
    EXPECT_EQ(v.position(), (Position{2, 9}));
    // Integers beyond u64 / i64 read as floats.
    EXPECT_NE(MUST(parse("18446744073709551616")).as_f64(), nullptr);
    // The largest u64 still reads as an integer, while one more, in the check above, turns into a
    // float.
    EXPECT_EQ(*MUST(parse("18446744073709551615")).as_u64(), 18446744073709551615ULL);
    EXPECT_EQ(*MUST(parse("-9223372036854775808")).as_i64(), INT64_MIN);
    // Underflow is accepted and gives zero, whereas overflow, as with `1e400`, is an error.
    EXPECT_EQ(*MUST(parse("1e-400")).as_f64(), 0.0);
}

// The debug form quotes the message and lists the position apart; the display form appends it as a
// phrase. A default position means there is none, so display leaves the phrase out.
TEST(JsonError, DebugForm) {
    const JsonError e("missing field `opstamp`", {3, 1});
    EXPECT_EQ(e.debug(), "Error(\"missing field `opstamp`\", line: 3, column: 1)");
    EXPECT_EQ(e.display(), "missing field `opstamp` at line 3 column 1");
    EXPECT_EQ(JsonError("x", {}).display(), "x");
}

TEST(JsonWriter, PrettyFormIsTwoSpaceIndented) {
    Value doc = Value::object();
    Value segment = Value::object();
    segment.insert("max_doc", Value::from_u64(3));
    segment.insert("deletes", Value());
    Value segments = Value::array();
    segments.push(std::move(segment));
    doc.insert("segments", std::move(segments));
    doc.insert("empty", Value::array());
    doc.insert("none", Value::object());
    doc.insert("opstamp", Value::from_u64(0));
    // Members come out in insertion order, not sorted. Empty containers stay on one line even in
    // the pretty form, and no newline follows the last brace.
    const std::string expected =
        "{\n"
        "  \"segments\": [\n"
        "    {\n"
        "      \"max_doc\": 3,\n"
        "      \"deletes\": null\n"
        "    }\n"
        "  ],\n"
        "  \"empty\": [],\n"
        "  \"none\": {},\n"
        "  \"opstamp\": 0\n"
        "}";
    EXPECT_EQ(write(doc, Style::Pretty), expected);
    EXPECT_EQ(write(doc), "{\"segments\":[{\"max_doc\":3,\"deletes\":null}],\"empty\":[],\"none\":{},\"opstamp\":0}");
}

TEST(JsonWriter, ScalarsAndEscapes) {
    struct Case {
        const char* name;
        Value value;
        std::string text;
    };
    const Case cases[] = {
        {"escapes", Value(std::string("a\"b\\c\n\t\r\b\f\x01\x1f/é")), "\"a\\\"b\\\\c\\n\\t\\r\\b\\f\\u0001\\u001f/é\""},
        {"negative", Value::from_i64(-12), "-12"},
        {"u64 max", Value::from_u64(~0ULL), "18446744073709551615"},
        {"integral float", Value::from_f64(1.0), "1.0"},
        {"fraction", Value::from_f64(0.1), "0.1"},
        {"small", Value::from_f64(1.5e-7), "1.5e-7"},
        {"large", Value::from_f64(1e20), "1e20"},
        {"1e15", Value::from_f64(1e15), "1000000000000000.0"},
        {"1e16", Value::from_f64(1e16), "1e16"},
        {"0.0001", Value::from_f64(0.0001), "0.0001"},
        {"negative fraction", Value::from_f64(-2.25), "-2.25"},
        {"nan as null", Value::from_f64(std::nan("")), "null"},
        {"false", Value(false), "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.value), c.text);
    }
}

// Builds a random value tree of bounded depth.
Value random_value(std::mt19937_64& rng, int depth) {
    // Beyond depth 3 only the five scalar cases can be drawn, so the recursion ends at depth 4 and
    // the text stays far below the reader's nesting limit.
    switch (rng() % (depth > 3 ? 5 : 7)) {
        case 0: return Value();
        case 1: return Value(rng() % 2 == 0);
        // The second draw shifts the first by 0 to 63 bits, so short and long numbers both turn
        // up; unshifted draws would nearly all be near the top of the range.
        case 2: return Value::from_u64(rng() >> (rng() % 64));
        // The shift leaves a value below 2^62, so the result runs from -2^62 to -1: negation
        // cannot overflow, and the number is strictly negative, which the reader hands back
        // through as_i64.
        case 3: return Value::from_i64(-static_cast<std::int64_t>(rng() >> 2) - 1);
        case 4: {
            std::string s;
            // Yields bytes 1 to 127: control characters, quotes and backslashes are included, and
            // each byte is valid UTF-8 by itself. The suffix below adds multi-byte characters as
            // whole sequences.
            for (int k = rng() % 8; k > 0; --k) s += static_cast<char>(rng() % 0x7F + 1);
            if (rng() % 3 == 0) s += "ção😀";
            return Value(std::move(s));
        }
        case 5: {
            Value a = Value::array();
            for (int k = rng() % 4; k > 0; --k) a.push(random_value(rng, depth + 1));
            return a;
        }
        default: {
            Value o = Value::object();
            // With two possible keys and up to three members, repeated keys come up often.
            for (int k = rng() % 4; k > 0; --k) o.insert(rng() % 2 ? "k" : "key", random_value(rng, depth + 1));
            return o;
        }
    }
}

TEST(JsonWriter, RandomTreesRoundTripInBothStyles) {
    // A fixed seed keeps a failure repeatable.
    std::mt19937_64 rng(21);
    for (int i = 0; i < 300; ++i) {
        const Value v = random_value(rng, 0);
        for (Style style : {Style::Compact, Style::Pretty}) {
            const std::string text = write(v, style);
            const auto back = parse(text);
            // The streamed message is evaluated only when the assertion fails, so back.error() is
            // not touched on a successful parse.
            ASSERT_TRUE(back.has_value()) << text << "\n" << back.error().display();
            ASSERT_EQ(*back, v) << text;
        }
    }
    // random_value draws no floats, so they are tested here. Equality is exact: the written digits
    // must lead back to the very same double, down to 5e-324, the smallest one above zero.
    for (double d : {0.1, 1.0 / 3.0, 1e300, 5e-324, 123456.789, -0.5, 2.5e-5}) {
        ASSERT_EQ(*MUST(parse(write(Value::from_f64(d)))).as_f64(), d) << write(Value::from_f64(d));
    }
}

// The order matters twice: it gives the places of the array form and the index passed to the
// callback. InArrayOnly lets an object omit the field but makes the array form supply it, so `[]`
// fails while `[null]` reads; a field marked Never may be absent in both.
constexpr FieldSpec kSettings[] = {
    {"sort_by_field", Required::InArrayOnly},
    {"docstore_compression", Required::Never},
    {"docstore_blocksize", Required::Never},
};

struct Seen {
    std::vector<std::size_t> fields;
};

JsonResult<Seen> read_settings(std::string_view text) {
    const Value v = TRY(parse(text));
    Seen seen;
    // An error returned by the callback ends the reading and comes out of read_record, and the
    // outer TRY passes it on to the caller.
    TRY(read_record(v, "IndexSettings", kSettings, [&](std::size_t field, const Value& value) -> JsonResult<void> {
        // Index 2 is docstore_blocksize, the one field whose type is checked; that is why `[null,
        // 1, 2, 3]` fails for its length and not for the number in the second place.
        if (field == 2) TRY(read_u32(value));
        seen.fields.push_back(field);
        return {};
    }));
    return seen;
}

TEST(JsonRecord, CommonReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;  // empty: reads
    };
    // Positions follow the value at fault: a duplicate is reported at the closing quote of the
    // second key, column 46, and a wrong type or range at the last byte of the value. Length
    // errors point to the closing bracket of the array. Undeclared keys are skipped, even when
    // they repeat.
    const Case cases[] = {
        {"object", "{\"docstore_blocksize\": 16384, \"other\": [1, {\"x\": 2}]}", ""},
        {"duplicate", "{\"docstore_blocksize\": 1, \"docstore_blocksize\": 2}",
         "duplicate field `docstore_blocksize` at line 1 column 46"},
        {"undeclared duplicate is ignored", "{\"x\": 1, \"x\": 2}", ""},
        {"wrong kind", "\"settings\"", "invalid type: string \"settings\", expected struct IndexSettings at line 1 column 10"},
        {"null record", "null", "invalid type: unit value, expected struct IndexSettings at line 1 column 4"},
        {"field type", "{\"docstore_blocksize\": true}",
         "invalid type: boolean `true`, expected u32 at line 1 column 27"},
        {"u32 width", "{\"docstore_blocksize\": 5000000000}",
         "invalid value: integer `5000000000`, expected u32 at line 1 column 33"},
        {"negative", "{\"docstore_blocksize\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 25"},
        {"array form", "[null, \"lz4\", 16]", ""},
        {"array form defaults from the end", "[null]", ""},
        {"array form required element", "[]",
         "invalid length 0, expected struct IndexSettings with 3 elements at line 1 column 2"},
        {"array form too long", "[null, 1, 2, 3]", "invalid length 4, expected fewer elements in array at line 1 column 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_settings(c.text);
        // Success maps to the empty string, which matches the empty error of the cases that must
        // read.
        EXPECT_EQ(r ? std::string() : r.error().display(), c.error);
    }
}

TEST(JsonRecord, MissingFieldsInDeclarationOrderAtTheObjectEnd) {
    // An entry without a mode is required in an object as well. Both segment_id and max_doc are
    // absent from the text below, and only the first in table order is reported, at the record's
    // closing brace.
    constexpr FieldSpec kFields[] = {{"segment_id"}, {"max_doc"}, {"deletes", Required::InArrayOnly}};
    const Value v = MUST(parse("{\n  \"deletes\": null\n}"));
    const auto r = read_record(v, "InnerSegmentMeta", kFields, [](std::size_t, const Value&) -> JsonResult<void> {
        return {};
    });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().display(), "missing field `segment_id` at line 3 column 1");
}

TEST(JsonRecord, UnknownVariantTexts) {
    constexpr std::string_view kRecords[] = {"basic", "freq", "position"};
    EXPECT_EQ(unknown_variant("positions", kRecords, {1, 2}).display(),
              "unknown variant `positions`, expected one of `basic`, `freq`, `position` at line 1 column 2");
    // A single allowed name drops the "one of" wording.
    EXPECT_EQ(unknown_variant("x", std::span(kRecords).first(1), {}).description(),
              "unknown variant `x`, expected `basic`");
    EXPECT_EQ(read_bool(MUST(parse("1"))).error().description(), "invalid type: integer `1`, expected a boolean");
    EXPECT_EQ(read_bool(MUST(parse("\"true\""))).error().description(),
              "invalid type: string \"true\", expected a boolean");
    EXPECT_EQ(read_string(MUST(parse("1.5"))).error().description(),
              "invalid type: floating point `1.5`, expected a string");
    EXPECT_EQ(read_u64(MUST(parse("[]"))).error().description(), "invalid type: sequence, expected u64");
    EXPECT_EQ(read_u64(MUST(parse("{}"))).error().description(), "invalid type: map, expected u64");
    // The value is 2^63, one above the largest i64. The kind is right and only the range is wrong,
    // so the message says "invalid value" instead of "invalid type".
    EXPECT_EQ(read_i64(MUST(parse("9223372036854775808"))).error().description(),
              "invalid value: integer `9223372036854775808`, expected i64");
    // An integer is accepted where a float is wanted, though not the other way round for strings
    // or booleans above.
    EXPECT_EQ(read_f64(MUST(parse("3"))), 3.0);
}

}  // namespace
}  // namespace fendra::json
