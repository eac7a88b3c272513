/*
 * Pins the printed text of trees, quoted strings and floats by exact comparison or by reading it
 * back. Trees come from the shared builders and go through printed_form; the two append functions
 * are called directly on an empty output string, and the last test reaches the printed form
 * through the stream operators.
 */
#include "fendra-query-grammar/src/printed_form.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "fendra-query-grammar/tests/tree_builders.hpp"

namespace fendra::query_grammar {
namespace {

using namespace testing;

TEST(PrintedForm, EveryKindOfNodeAndLeaf) {
    // The nested case holds a boost in a group in a boost: 0.5 prints right after the word's leaf,
    // and 3.0 comes last, after the group's closing bracket.
    const struct {
        const char* name;
        InputNode node;
        const char* printed;
    } cases[] = {
        {"empty group", InputNode::empty(), "Group([])"},
        {"word", Word("cats"),
         R"(Leaf(Text { field: None, text: "cats", quote: Unquoted, slop: 0, prefix: false }))"},
        {"phrase with field, slop and prefix", Text("title", "big cat", QuoteKind::SingleQuoted, 2, true),
         R"(Leaf(Text { field: Some("title"), text: "big cat", quote: SingleQuoted, slop: 2, prefix: true }))"},
        {"double-quoted", Text(std::nullopt, "a", QuoteKind::DoubleQuoted),
         R"(Leaf(Text { field: None, text: "a", quote: DoubleQuoted, slop: 0, prefix: false }))"},
        {"match all", All(), "Leaf(MatchAll)"},
        {"range", Range("price", Inc("10"), Exc("20")),
         R"(Leaf(Range { field: Some("price"), lower: Included("10"), upper: Excluded("20") }))"},
        {"open range without field", Range(std::nullopt, Unb(), Inc("-3.5")),
         R"(Leaf(Range { field: None, lower: Unbounded, upper: Included("-3.5") }))"},
        {"term set", Set("lang", {"pt", "en"}), R"(Leaf(TermSet { field: Some("lang"), terms: ["pt", "en"] }))"},
        {"empty term set", Set(std::nullopt, {}), R"(Leaf(TermSet { field: None, terms: [] }))"},
        {"field exists", Exists("lang"), R"(Leaf(FieldExists { field: "lang" }))"},
        {"group members with and without occurrence", Grp({{None, All()}, {MustNot, All()}, {Should, All()}, {Must, All()}}),
         "Group([(None, Leaf(MatchAll)), (Some(MustNot), Leaf(MatchAll)), (Some(Should), Leaf(MatchAll)), "
         "(Some(Must), Leaf(MatchAll))])"},
        {"integral boost keeps a fraction", Boost(All(), 2), "Boosted(Leaf(MatchAll), 2.0)"},
        {"fractional boost", Boost(All(), 0.1), "Boosted(Leaf(MatchAll), 0.1)"},
        {"huge boost", Boost(All(), 1e300), "Boosted(Leaf(MatchAll), 1e+300)"},
        {"infinite boost", Boost(All(), std::numeric_limits<double>::infinity()), "Boosted(Leaf(MatchAll), inf)"},
        {"nested", Boost(Grp({{MustNot, Boost(Word("a"), 0.5)}}), 3),
         R"(Boosted(Group([(Some(MustNot), Boosted(Leaf(Text { field: None, text: "a", quote: Unquoted, slop: 0, prefix: false }), 0.5))]), 3.0))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printed_form(c.node), c.printed);
    }
}

TEST(PrintedForm, TextsAreQuotedWithEscapes) {
    const struct {
        const char* name;
        // A std::string with an explicit length where needed: the NUL case is three bytes long,
        // and a plain literal would stop after its first.
        std::string text;
        const char* printed;
    } cases[] = {
        {"plain", "abc", R"("abc")"},
        {"empty", "", R"("")"},
        {"quotation mark and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"apostrophe is left alone", "it's", R"("it's")"},
        {"common controls", "\n\r\t", R"("\n\r\t")"},
        {"NUL", std::string("a\0b", 3), R"("a\0b")"},
        {"other C0 control and DEL", "\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"C1 control", "a\u0085b", R"("a\u{85}b")"},
        {"no-break space and accents stay", "a\u00A0ção", "\"a\u00A0ção\""},
        {"four-byte character", "\U0001F600", "\"\U0001F600\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        append_quoted_text(out, c.text);
        EXPECT_EQ(out, c.printed);
    }
}

TEST(PrintedForm, FloatsReadBackExactly) {
    // Includes a subnormal (1e-320), the largest finite double and an integer above 2^53, where
    // neighbouring doubles are 16 apart.
    const double values[] = {0.0, 1.0, 0.1, 2.5, 1.0 / 3.0, 1e-320, 123456789012345678.0, 1.7976931348623157e308};
    for (const double value : values) {
        std::string out;
        append_float(out, value);
        SCOPED_TRACE(out);
        EXPECT_EQ(std::strtod(out.c_str(), nullptr), value);
        // A whole value such as 1.0 must still show a point or an exponent. Infinity has neither,
        // so it cannot join this list.
        EXPECT_NE(out.find_first_of(".e"), std::string::npos);
    }
    // NaN is unequal to itself, so the read-back comparison above could never hold for it; only
    // its text is checked.
    std::string nan;
    append_float(nan, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan, "NaN");
}

TEST(PrintedForm, StreamsThePrintedForm) {
    std::ostringstream out;
    // The first value is a node and prints inside Leaf(...); the bare InputLeaf takes the other
    // overload and prints without that wrapper.
    out << Exists("f") << " " << InputLeaf{InputLeaf::MatchAll{}};
    EXPECT_EQ(out.str(), R"(Leaf(FieldExists { field: "f" }) MatchAll)");
}

}  // namespace
}  // namespace fendra::query_grammar
