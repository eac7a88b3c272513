/*
 * Reads JSON objects embedded as text in binary stored documents and turns them into OwnedValue
 * trees. value_kind_read takes the kind byte, binary_value_deserialize reads the text that
 * follows, and the cursor must stop right after the object so that the next value can be read.
 * Broken text is given straight to legacy_json_object_read, and owned_value_from_json is checked
 * apart on parsed values.
 */
#include "fendra/src/schema/legacy_json_object.hpp"

#include <gtest/gtest.h>

#include "fendra-common/src/json_reader.hpp"
#include "fendra/src/schema/binary_document.hpp"
#include "fendra/src/schema/owned_value_json.hpp"

namespace fendra {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(LegacyJsonObject, ConvertsMembersAsAStoredObject) {
    // The byte 0x08 is the kind of a JSON object, the space before the brace must be skipped, and
    // 0x0b stands for the start of the next value. The members are out of order because the result
    // is expected sorted by key.
    const auto bytes = bytes_of(
        "\x08 {\"b\": \"2024-01-02T03:04:05.123456789Z\", \"a\": 18446744073709551615, \"c\": -1, \"d\": 1.5,"
        " \"e\": \"Lisboa\", \"f\": \"2024 foi bom\", \"g\": {\"x\": [\"2024-01-02T03:04:05.0000019Z\"]}}\x0b");
    ByteCursor cursor(bytes);
    const auto kind = value_kind_read(cursor);
    ASSERT_TRUE(kind);
    ASSERT_EQ(*kind, ValueType::JSONObject);
    const auto value = binary_value_deserialize(cursor, *kind);
    ASSERT_TRUE(value) << value.error().display();
    const auto& o = *value->get_if<ObjectValue>();
    std::vector<std::string> keys;
    for (const auto& [k, v] : o.entries()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(*o.get("a"), OwnedValue(std::uint64_t{18446744073709551615ULL}));
    EXPECT_EQ(*o.get("b"), OwnedValue(DateTime::from_timestamp_nanos(1'704'164'645'123'456'000LL)));  // whole µs
    EXPECT_EQ(*o.get("c"), OwnedValue(std::int64_t{-1}));
    EXPECT_EQ(*o.get("d"), OwnedValue(1.5));
    EXPECT_EQ(*o.get("e"), OwnedValue("Lisboa"));
    EXPECT_EQ(*o.get("f"), OwnedValue("2024 foi bom"));
    // Dates are recognised inside nested arrays too: 1.9 µs past the second is cut to 1 µs, not
    // rounded to 2.
    const auto& nested = o.get("g")->get_if<ObjectValue>()->get("x")->get_if<ArrayValue>()->at(0);
    EXPECT_EQ(nested, OwnedValue(DateTime::from_timestamp_nanos(1'704'164'645'000'001'000LL)));
    // The next value is read from the byte right after the closing brace.
    ASSERT_EQ(cursor.size(), 1u);
    EXPECT_EQ(cursor[0], 0x0B);
}

TEST(LegacyJsonObject, BrokenTextIsACustomError) {
    // "[1]" is valid JSON but not an object. In the last text the brace lies inside a string, so
    // it must not be taken for the end of the object.
    for (const char* text : {"{\"a\": }", "{\"a\": 1", "[1]", "", "{\"a\": \"}\"x"}) {
        SCOPED_TRACE(text);
        const auto bytes = bytes_of(text);
        ByteCursor cursor(bytes);
        const auto r = legacy_json_object_read(cursor);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), DeserializeError::Kind::Custom);
    }
}

TEST(OwnedValueFromJson, Kinds) {
    // The two large numbers lie on either side of the i64 limit: 9223372036854775807 still becomes
    // signed and the next integer becomes unsigned. A string becomes a date when it parses as one,
    // so "7 dias" stays text despite its leading digit.
    const auto v = json::parse(R"([null, true, 9223372036854775807, 9223372036854775808, -5, 2.5, "", "7 dias",
                                   "1970-01-01T00:00:01Z", {"b": 1, "a": 2, "b": 3}])");
    ASSERT_TRUE(v);
    const OwnedValue o = owned_value_from_json(*v);
    const auto& a = *o.get_if<ArrayValue>();
    ASSERT_EQ(a.size(), 10u);
    EXPECT_EQ(a[0], OwnedValue(NullValue{}));
    EXPECT_EQ(a[1], OwnedValue(true));
    EXPECT_EQ(a[2], OwnedValue(std::int64_t{9223372036854775807LL}));
    EXPECT_EQ(a[3], OwnedValue(std::uint64_t{9223372036854775808ULL}));
    EXPECT_EQ(a[4], OwnedValue(std::int64_t{-5}));
    EXPECT_EQ(a[5], OwnedValue(2.5));
    EXPECT_EQ(a[6], OwnedValue(""));
    EXPECT_EQ(a[7], OwnedValue("7 dias"));
    EXPECT_EQ(a[8], OwnedValue(DateTime::from_timestamp_secs(1)));
    const auto& obj = *a[9].get_if<ObjectValue>();
    ASSERT_EQ(obj.size(), 2u);
    EXPECT_EQ(*obj.get("b"), OwnedValue(std::int64_t{3}));  // the later value of a repeated key
}

}  // namespace
}  // namespace fendra
