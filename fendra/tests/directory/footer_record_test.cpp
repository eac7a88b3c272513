/*
 * Pins the JSON text of the footer record in both directions. The writing test compares whole
 * strings, so key order and the absence of blanks matter; the reading test runs a table of
 * accepted and rejected texts through the parser. The expected texts spell out the current library
 * version, so they have to change together with LIBRARY_VERSION.
 */
#include <gtest/gtest.h>

#include "fendra/src/directory/footer.hpp"

namespace fendra::directory {
namespace {

// The checksum is 0x12345678 in decimal. The same text serves as the writer's expected output and
// as a reader's input, which ties the two directions together.
constexpr const char* kOwn = R"({"version":{"major":0,"minor":22,"patch":1,"index_format_version":6},"crc":305419896})";

TEST(FooterRecord, WritesTheCompactForm) {
    // A footer without a file name leaves the "file" key out altogether instead of writing an
    // empty one.
    EXPECT_EQ(footer_to_json(Footer{LIBRARY_VERSION, 305419896}), kOwn);
    // The name the file was written under, after the older keys, so readers that know only those skip it.
    EXPECT_EQ(footer_to_json(Footer{LIBRARY_VERSION, 7, "00112233445566778899aabbccddeeff.42.del"}),
              R"({"version":{"major":0,"minor":22,"patch":1,"index_format_version":6},"crc":7,"file":"00112233445566778899aabbccddeeff.42.del"})");
    // A quote inside the name has to come out escaped, or the record would no longer be valid
    // JSON.
    EXPECT_EQ(footer_to_json(Footer{LIBRARY_VERSION, 7, "a\"b"}),
              R"({"version":{"major":0,"minor":22,"patch":1,"index_format_version":6},"crc":7,"file":"a\"b"})");
    EXPECT_EQ(version_to_json(LIBRARY_VERSION), R"({"major":0,"minor":22,"patch":1,"index_format_version":6})");
}

// A row with a footer must parse to exactly that value; a row without one must fail with the given
// description.
TEST(FooterRecord, ReadingRules) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Footer> footer;
        // Left empty in the accepted rows, where it is not looked at.
        std::string error_prefix;  // the reader's description, before " at line"
    };
    const Footer own{LIBRARY_VERSION, 305419896};
    const Footer named{LIBRARY_VERSION, 305419896, "ab.idx"};
    // The array form lists the fields in order: two elements are enough because the name is
    // optional, one is too short and four are too many. Object keys may come in either order, and
    // unknown ones are skipped. The checksum 4294967296 is 2^32, one more than a u32 can hold.
    const Case cases[] = {
        {"own record", kOwn, own, ""},
        {"with the file's name", R"({"version":{"major":0,"minor":22,"patch":1,"index_format_version":6},"crc":305419896,"file":"ab.idx"})", named, ""},
        {"array form with the name", R"([[0,22,1,6],305419896,"ab.idx"])", named, ""},
        {"name not a text", R"({"version":[0,22,1,6],"crc":305419896,"file":12})", std::nullopt, "invalid type: integer `12`, expected a string"},
        {"array too long", R"([[0,22,1,6],305419896,"ab.idx",1])", std::nullopt, "invalid length 4, expected fewer elements in array"},
        {"keys in the other order", R"({"crc":305419896,"version":{"index_format_version":6,"patch":1,"minor":22,"major":0}})", own, ""},
        {"extra key ignored", R"({"version":{"major":0,"minor":22,"patch":1,"index_format_version":6},"crc":305419896,"x":[1,{}]})", own, ""},
        {"array forms", R"([[0,22,1,6],305419896])", own, ""},
        {"trailing blanks", std::string(kOwn) + " \n\t\r", own, ""},
        {"trailing byte", std::string(kOwn) + "x", std::nullopt, "trailing characters"},
        {"short footer array", R"([[0,22,1,6]])", std::nullopt, "invalid length 1, expected struct Footer with 3 elements"},
        {"short version array", R"([[0,22],5])", std::nullopt, "invalid length 2, expected struct Version with 4 elements"},
        {"duplicate key", R"({"crc":1,"crc":2,"version":[0,22,1,6]})", std::nullopt, "duplicate field `crc`"},
        {"missing crc", R"({"version":[0,22,1,6]})", std::nullopt, "missing field `crc`"},
        {"missing both: version first", R"({})", std::nullopt, "missing field `version`"},
        {"missing minor", R"({"version":{"major":0,"patch":1},"crc":1})", std::nullopt, "missing field `minor`"},
        {"crc above u32", R"({"version":[0,22,1,6],"crc":4294967296})", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
        {"negative crc", R"({"version":[0,22,1,6],"crc":-1})", std::nullopt, "invalid value: integer `-1`, expected u32"},
        {"not an object", R"(true)", std::nullopt, "invalid type: boolean `true`, expected struct Footer"},
        {"version not an object", R"({"version":"6","crc":1})", std::nullopt, "invalid type: string \"6\", expected struct Version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto footer = footer_from_json(c.text);
        // The optional itself selects the branch, so a row cannot expect both a value and an
        // error.
        if (c.footer) {
            ASSERT_TRUE(footer.has_value()) << footer.error();
            EXPECT_EQ(*footer, *c.footer);
        } else {
            ASSERT_FALSE(footer.has_value());
            // Only the prefix is compared, which leaves out the position that follows it. If the
            // message is shorter than the prefix, substr returns what there is and the comparison
            // fails with the full text printed.
            EXPECT_EQ(footer.error().substr(0, c.error_prefix.size()), c.error_prefix) << footer.error();
        }
    }
}

}  // namespace
}  // namespace fendra::directory
