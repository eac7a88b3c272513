/*
 * Checks which query texts parse and which tree each one yields. Tables of rows go through
 * check_cases, which turns both the parse result and the expected tree into strings with the two
 * grammar_outcome overloads, so a mismatch shows two readable forms. The same rows check that
 * grammar_parse_query accepts and rejects the same texts as grammar_parse_ast. Invalid UTF-8 and
 * excessive nesting have tests of their own that look at the error value, because a row without a
 * tree stands for a plain syntax failure and can't name another error.
 */
#include "fendra-query-grammar/src/query_grammar.hpp"

#include <gtest/gtest.h>

#include <string>

#include "fendra-query-grammar/src/printed_form.hpp"
#include "fendra-query-grammar/tests/tree_builders.hpp"

namespace fendra::query_grammar {
namespace {

using namespace testing;

constexpr QuoteKind kSingle = QuoteKind::SingleQuoted;
constexpr QuoteKind kDouble = QuoteKind::DoubleQuoted;
// Unquoted is already the default in the Text builder. It has to be written out only where a later
// positional argument follows, as in Text("x", "-5", kBare, 0, true).
constexpr QuoteKind kBare = QuoteKind::Unquoted;

// One table row. The name serves only the failure trace, so changing it never changes what is
// tested.
struct Case {
    std::string name;
    // Being a std::string, it can hold texts built at run time, such as a boost of 400 digits, and
    // a text with an embedded NUL.
    std::string query;
    // This is not the same as InputNode::empty(), which is a successful parse: "   " expects the
    // empty node, while "( )" expects nullopt.
    std::optional<InputNode> tree;  // nullopt: the text is rejected
};

// The error name becomes part of the string, so a row that expects a rejection fails if the parser
// rejects the text for a different reason than a syntax error.
std::string grammar_outcome(const std::expected<InputNode, GrammarError>& parsed) {
    if (!parsed) return std::string("failure ") + std::string(grammar_error_name(parsed.error()));
    return printed_form(*parsed);
}

// The literal has to equal what the overload above builds for a syntax error. If
// grammar_error_name spelled that error differently, the rejecting rows would fail although the
// parser behaved as before.
std::string grammar_outcome(const std::optional<InputNode>& tree) {
    return tree ? printed_form(*tree) : "failure Syntax";
}

// Uses EXPECT rather than ASSERT, so one bad row doesn't hide the results of the rows after it.
void check_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Both checks below report the same source line for every row, so the trace is what
        // identifies the row. The brackets make leading and trailing blanks in the query visible.
        SCOPED_TRACE(c.name + ": [" + c.query + "]");
        // Compares printed forms, not nodes, so this check sees only those differences that
        // printed_form shows.
        EXPECT_EQ(grammar_outcome(grammar_parse_ast(c.query)), grammar_outcome(c.tree));
        // Only acceptance is compared here; the value that grammar_parse_query returns is not
        // looked at.
        EXPECT_EQ(grammar_parse_query(c.query).has_value(), c.tree.has_value());
    }
}

// The examples of the grammar and of the folding of operand sequences, read as typed.
TEST(QueryGrammar, WorkedExamples) {
    // An operand next to an OR becomes Should, even if no operator stands on its other side: in "x
    // y OR z", x keeps no occurrence while y and z are Should. An AND run gets a group of its own
    // only when something else stands beside it, so "x AND y" is one flat group but "x AND y z"
    // nests the pair under Should. A minus replaces Must in an AND run, but next to OR it is
    // wrapped, so that "x OR -y" offers "not y" as an alternative. NOT forms an operand itself,
    // hence the nested group in "x AND NOT y".
    check_cases({
        {"empty text", "", InputNode::empty()},
        {"blanks only", "   ", InputNode::empty()},
        {"field and word", "title:cats", Text("title", "cats")},
        {"apostrophe phrase with slop", "title:'big cat'~2", Text("title", "big cat", kSingle, 2)},
        {"quotation phrase with slop", "title:\"big cat\"~2", Text("title", "big cat", kDouble, 2)},
        {"phrase prefix", "'big ca'*", Text(std::nullopt, "big ca", kSingle, 0, true)},
        {"mixed brackets", "price:[10 TO 20}", Range("price", Inc("10"), Exc("20"))},
        {"open lower bound", "price:{* TO 20]", Range("price", Unb(), Inc("20"))},
        {"at least", "price:>=10", Range("price", Inc("10"), Unb())},
        {"more than, no field", ">10", Range(std::nullopt, Exc("10"), Unb())},
        {"term set", "lang:IN [pt en]", Set("lang", {"pt", "en"})},
        {"field exists", "lang:*", Exists("lang")},
        {"match all", "*", All()},
        {"term group", "title:(a -b)", Grp({{None, Text("title", "a")}, {MustNot, Text("title", "b")}})},
        {"NOT", "NOT a", Grp({{MustNot, Word("a")}})},
        {"plus alone", "+a", Word("a")},
        {"minus alone", "-a", Grp({{MustNot, Word("a")}})},
        {"boost", "a^2", Boost(Word("a"), 2)},
        {"boost of one", "a^1.0", Word("a")},
        {"boosted group", "(a b)^0.5", Boost(Grp({{None, Word("a")}, {None, Word("b")}}), 0.5)},
        {"negative number value", "x:-5", Text("x", "-5")},
        {"tilde inside a word", "foo~2", Word("foo~2")},
        {"slashes after the colon", "site://host/p", Text("site", "//host/p")},
        {"escaped space in field", "my\\ field:x", Text("my field", "x")},
        {"plain backslash in field", "a\\b:x", Text("a\\b", "x")},
        {"digits as field", "12:30", Text("12", "30")},

        {"side by side", "x y", Grp({{None, Word("x")}, {None, Word("y")}})},
        {"AND", "x AND y", Grp({{Must, Word("x")}, {Must, Word("y")}})},
        {"OR", "x OR y", Grp({{Should, Word("x")}, {Should, Word("y")}})},
        {"AND before OR", "x AND y OR z",
         Grp({{Should, Grp({{Must, Word("x")}, {Must, Word("y")}})}, {Should, Word("z")}})},
        {"OR before AND", "x OR y AND z",
         Grp({{Should, Word("x")}, {Should, Grp({{Must, Word("y")}, {Must, Word("z")}})}})},
        {"OR excluded", "x OR -y", Grp({{Should, Word("x")}, {Should, Grp({{MustNot, Word("y")}})}})},
        {"excluded OR", "-x OR y", Grp({{Should, Grp({{MustNot, Word("x")}})}, {Should, Word("y")}})},
        {"excluded AND", "-x AND y", Grp({{MustNot, Word("x")}, {Must, Word("y")}})},
        {"AND excluded", "x AND -y", Grp({{Must, Word("x")}, {MustNot, Word("y")}})},
        {"plus beside", "+x y", Grp({{Must, Word("x")}, {None, Word("y")}})},
        {"side by side then OR", "x y OR z", Grp({{None, Word("x")}, {Should, Word("y")}, {Should, Word("z")}})},
        {"AND then side by side", "x AND y z",
         Grp({{Should, Grp({{Must, Word("x")}, {Must, Word("y")}})}, {None, Word("z")}})},
        {"parenthesised exclusion", "x (-y)", Grp({{None, Word("x")}, {MustNot, Word("y")}})},
        {"NOT beside", "x NOT y", Grp({{None, Word("x")}, {MustNot, Word("y")}})},
        {"AND NOT", "x AND NOT y", Grp({{Must, Word("x")}, {Must, Grp({{MustNot, Word("y")}})}})},
        {"two exclusions joined by AND", "-x AND -y", Grp({{MustNot, Word("x")}, {MustNot, Word("y")}})},
        {"two exclusions joined by OR", "-x OR -y",
         Grp({{Should, Grp({{MustNot, Word("x")}})}, {Should, Grp({{MustNot, Word("y")}})}})},
    });
}

// Many rows come in pairs that differ by one blank, because blanks are accepted in some places and
// not in others. Two spaces after AND are fine but a tab is not; "a(b)" fails while "a b(c)"
// parses; "title: (a b)" parses while "title: cats" fails. A change to blank handling should be
// checked against both halves of such a pair.
TEST(QueryGrammar, EdgeCases) {
    // Slop must fit a 32-bit unsigned number: 4294967295 is the largest accepted value, and
    // 4294967296 is rejected rather than wrapped to 0. A boost attaches differently to the two
    // kinds of exclusion: "NOT a^2" boosts the whole excluded group, while "-a^2" boosts the word
    // inside it. Empty parentheses are an error on their own, but after a field name they give the
    // empty node.
    check_cases({
        {"empty parentheses", "()", std::nullopt},
        {"blank parentheses", "( )", std::nullopt},
        {"AND alone", "AND", std::nullopt},
        {"OR alone", "OR", std::nullopt},
        {"NOT alone", "NOT", std::nullopt},
        {"IN alone", "IN", std::nullopt},
        {"AND first", "AND a", std::nullopt},
        {"AND last", "a AND", std::nullopt},
        {"OR and a space last", "a OR ", std::nullopt},
        {"lower-case operators are words", "a and b", Grp({{None, Word("a")}, {None, Word("and")}, {None, Word("b")}})},
        {"two spaces after AND", "a AND  b", Grp({{Must, Word("a")}, {Must, Word("b")}})},
        {"tab after AND", "a AND\tb", std::nullopt},
        {"line feed after OR", "a OR\nb", std::nullopt},
        {"no blank after the first operand", "a(b)", std::nullopt},
        {"clauses need no blank between them", "a b(c)", Grp({{None, Word("a")}, {None, Word("b")}, {None, Word("c")}})},
        {"no-break space between words", "a\u00A0b", std::nullopt},
        {"vertical tab between words", "a\vb", std::nullopt},
        {"star then word", "*foo", std::nullopt},
        {"word then star", "foo*", Word("foo*")},
        {"caret without number", "a^", std::nullopt},
        {"caret first", "^2", std::nullopt},
        {"boost of zero", "a^0", Boost(Word("a"), 0)},
        {"largest slop", "'a b'~4294967295", Text(std::nullopt, "a b", kSingle, 4294967295u)},
        {"slop too large", "'a b'~4294967296", std::nullopt},
        {"tilde without slop", "'a b'~", std::nullopt},
        {"plus, space, star", "+ *", std::nullopt},
        {"minus, space, star", "- *", std::nullopt},
        {"blank before the exists star", "lang: *", Exists("lang")},
        {"blank before the closing bracket of a set", "lang:IN [pt en ]", std::nullopt},
        {"no blank after IN", "lang:IN[pt]", std::nullopt},
        {"empty set", "lang:IN []", Set("lang", {})},
        {"blank before the closing parenthesis of a group", "title:(a b )", std::nullopt},
        {"blank after the opening parenthesis of a group", "title:( a b)",
         Grp({{None, Text("title", "a")}, {None, Text("title", "b")}})},
        {"blank after the colon of a group", "title: (a b)",
         Grp({{None, Text("title", "a")}, {None, Text("title", "b")}})},
        {"blank after the colon of a word", "title: cats", std::nullopt},
        {"field applies to one word", "title:cats dogs", Grp({{None, Text("title", "cats")}, {None, Word("dogs")}})},
        {"blank before the opening bracket", "price: [1 TO 2]", std::nullopt},
        {"blank before a comparison", "price: >=1", Range("price", Inc("1"), Unb())},
        {"lower-case TO", "price:[1 to 2]", std::nullopt},
        {"star after a comparison is a value", "price:>*", Range("price", Exc("*"), Unb())},
        {"plus minus", "+-a", std::nullopt},
        {"minus minus", "--a", std::nullopt},
        {"sign apart from its operand", "+ a", std::nullopt},
        {"lone minus between words", "a - b", std::nullopt},
        {"exclusion beside", "a -b", Grp({{None, Word("a")}, {MustNot, Word("b")}})},
        {"two colons", "a:b:c", std::nullopt},
        {"field without value", "a:", std::nullopt},
        {"NOT glued to a word", "NOTa", Word("NOTa")},
        {"NOT glued to a parenthesis", "NOT(a)", std::nullopt},
        {"NOT before a parenthesis", "NOT (a)", Grp({{MustNot, Word("a")}})},
        {"escaped apostrophe", "'it\\'s'", Text(std::nullopt, "it's", kSingle)},
        {"unclosed apostrophe", "'x", std::nullopt},
        {"tab inside a field name", "a\tb:x", Text("a\tb", "x")},
        {"empty term group", "title:()", InputNode::empty()},
        {"blank term group", "title:( )", InputNode::empty()},
        {"unclosed parenthesis", "(a", std::nullopt},
        {"text left over", "a)", std::nullopt},
        {"NOT NOT", "NOT NOT a", Grp({{MustNot, Grp({{MustNot, Word("a")}})}})},
        {"boost after NOT applies to the NOT form", "NOT a^2", Boost(Grp({{MustNot, Word("a")}}), 2)},
        {"boost binds inside the sign", "-a^2", Grp({{MustNot, Boost(Word("a"), 2)}})},
    });
}

// Behaviour that follows from the productions beyond the listed examples.
TEST(QueryGrammar, FurtherProductions) {
    // Numbers out of range for a double are not errors: 400 nines become infinity, and a 1 after
    // 400 zeros becomes 0.0, which is still recorded as a boost. The NUL row passes the length 3
    // explicitly, since a string built from the bare literal would end at the NUL. The unwrapping
    // rows show how far lifting reaches: in "z (x (-y))" the exclusion stays nested, because its
    // group is not a direct member of the root.
    check_cases({
        {"blanks around", " \ta\r\n", Word("a")},
        {"non-ASCII word and field", "título:açaí", Text("título", "açaí")},
        {"ideographic space inside a phrase", "'a\u3000b'", Text(std::nullopt, "a\u3000b", kSingle)},
        {"escaped quotation mark", "\"a\\\"b\"", Text(std::nullopt, "a\"b", kDouble)},
        {"other quote needs no escape", "'a\"b'", Text(std::nullopt, "a\"b", kSingle)},
        {"empty phrase", "\"\"", Text(std::nullopt, "", kDouble)},
        {"escaped line feed", "'a\\\nb'", Text(std::nullopt, "a\nb", kSingle)},
        {"unclosed quotation mark", "\"x", std::nullopt},
        {"phrase ending in a backslash", "'x\\'", std::nullopt},
        {"apostrophe inside a word", "it's", Word("it's")},
        {"negative bounds", "x:[-5 TO -1.5]", Range("x", Inc("-5"), Inc("-1.5"))},
        {"blanks inside brackets", "x:[ 1  TO  2 ]", Range("x", Inc("1"), Inc("2"))},
        {"open upper bound", "x:[a TO *}", Range("x", Inc("a"), Unb())},
        {"bound word keeps other characters", "d:[2024-01-01 TO 2024-12-31T00:00]",
         Range("d", Inc("2024-01-01"), Inc("2024-12-31T00:00"))},
        {"blanks after a comparison", "x:<=  7", Range("x", Unb(), Inc("7"))},
        {"less than", "x:<7", Range("x", Unb(), Exc("7"))},
        {"number glued to a word after a comparison", "x:>-5abc", std::nullopt},
        {"set of phrases and numbers", "lang:IN ['pt br' \"en\" -1]", Set("lang", {"pt br", "en", "-1"})},
        {"set without field", "IN [a]", Set(std::nullopt, {"a"})},
        {"signed phrases in a group", "title:(+'a b'~2 -c*)",
         Grp({{Must, Text("title", "a b", kSingle, 2)}, {MustNot, Text("title", "c*")}})},
        {"phrase prefix after a field", "t:\"a b\"*", Text("t", "a b", kDouble, 0, true)},
        {"prefix after a negative number", "x:-5*", Text("x", "-5", kBare, 0, true)},
        {"point without digit after a boost", "a^2.", std::nullopt},
        {"fractional boost", "a^0.25 b", Grp({{None, Boost(Word("a"), 0.25)}, {None, Word("b")}})},
        {"boost too large for a float", "a^" + std::string(400, '9'),
         Boost(Word("a"), std::numeric_limits<double>::infinity())},
        {"boost too small for a float", "a^0." + std::string(400, '0') + "1", Boost(Word("a"), 0.0)},
        {"boost in a sequence", "a (b c)^2",
         Grp({{None, Word("a")}, {None, Boost(Grp({{None, Word("b")}, {None, Word("c")}}), 2)}})},
        {"sign on a parenthesis", "+(a b) c", Grp({{Must, Grp({{None, Word("a")}, {None, Word("b")}})}, {None, Word("c")}})},
        {"match all in a sequence", "* a", Grp({{None, All()}, {None, Word("a")}})},
        {"a root group is unwrapped too", "(x (-y))", Grp({{None, Word("x")}, {MustNot, Word("y")}})},
        {"only the root's members are unwrapped", "z (x (-y))",
         Grp({{None, Word("z")}, {None, Grp({{None, Word("x")}, {None, Grp({{MustNot, Word("y")}})}})}})},
        {"double parentheses unwrap once", "((-a)) b", Grp({{MustNot, Word("a")}, {None, Word("b")}})},
        {"backslash is an ordinary word character", "a\\", Word("a\\")},
        {"field name led by an escaped special", "\\*x:y", Text("*x", "y")},
        {"lone backslash cannot lead a field name", "\\x:y", std::nullopt},
        {"minus cannot lead a field name", "-x:y", Grp({{MustNot, Text("x", "y")}})},
        {"line feed ends an operand", "a\nb", Grp({{None, Word("a")}, {None, Word("b")}})},
        {"NUL is an ordinary character", std::string("a\0b", 3), Word(std::string("a\0b", 3))},
    });
}

// These texts must report InvalidUtf8 and not a syntax error, even where the bad byte sits inside
// a quoted phrase.
TEST(QueryGrammar, RejectsInvalidUtf8) {
    // In order: a byte that never occurs in UTF-8, a continuation byte without a lead, a lead byte
    // cut off by the end, overlong forms of two and three bytes, the surrogate U+D800, U+110000
    // just above the last code point, and a lead byte followed by an apostrophe instead of a
    // continuation byte.
    const std::string cases[] = {
        "\xff", "a\x80", "caf\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "'a\xc3'",
    };
    for (const std::string& text : cases) {
        // The leaf is only a carrier that lets printed_form render the text for the trace; it is
        // not compared with anything.
        SCOPED_TRACE(printed_form(InputLeaf{InputLeaf::FieldExists{text}}));
        const auto parsed = grammar_parse_ast(text);
        // Has to come before the next check, because error() may only be called on a result that
        // holds no value. A failure here leaves the test, so later texts are not tried.
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), GrammarError::InvalidUtf8);
    }
}

// Depth 2 gives "((a))", and depth 0 gives just "a".
std::string nested_parentheses(std::size_t depth) {
    return std::string(depth, '(') + "a" + std::string(depth, ')');
}

// Depth 2 gives "NOT NOT a". The space in each piece matters: without it the text would read as a
// single word, like "NOTa".
std::string nested_nots(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "NOT ";
    return text + "a";
}

// Pins the inclusive side of the limit: exactly kMaxNestingDepth levels still parse.
TEST(QueryGrammar, NestingUpToTheLimitParses) {
    const auto parentheses = grammar_parse_ast(nested_parentheses(kMaxNestingDepth));
    // The streamed part is evaluated only when the assertion fails, so error() is not called on a
    // result that holds a tree.
    ASSERT_TRUE(parentheses.has_value()) << grammar_error_name(parentheses.error());
    // Parentheses around a single operand leave no node behind, so the result is the bare word at
    // any accepted depth.
    EXPECT_EQ(*parentheses, Word("a"));

    const auto nots = grammar_parse_ast(nested_nots(kMaxNestingDepth));
    ASSERT_TRUE(nots.has_value()) << grammar_error_name(nots.error());
    InputNode expected = Word("a");
    // Builds the expected tree from the inside out, one excluded group for each NOT. Unlike
    // parentheses, each level stays in the tree.
    for (std::size_t i = 0; i < kMaxNestingDepth; ++i) expected = InputNode::negated(std::move(expected));
    EXPECT_EQ(*nots, expected);

    // Both kinds count towards one limit.
    const auto mixed = grammar_parse_ast("(" + nested_nots(kMaxNestingDepth - 1) + ")");
    // One pair of parentheses plus kMaxNestingDepth - 1 NOTs makes exactly the limit. The next
    // test has the same mix with one more NOT.
    EXPECT_TRUE(mixed.has_value());
}

// Going past the limit must surface as TooDeep. It must not turn into a syntax error or let the
// parser fall back to another reading of the text.
TEST(QueryGrammar, NestingBeyondTheLimitFails) {
    const struct {
        const char* name;
        std::string query;
    } cases[] = {
        {"parentheses", nested_parentheses(kMaxNestingDepth + 1)},
        {"NOT", nested_nots(kMaxNestingDepth + 1)},
        {"NOT inside parentheses", "(" + nested_nots(kMaxNestingDepth) + ")"},
        // Without the limit the deepest NOT would fail and the tab-joined text would read as one field name.
        {"NOT joined by tabs before a colon", [] {
             std::string text;
             // The <= makes kMaxNestingDepth + 1 rounds, one more than the limit allows.
             for (std::size_t i = 0; i <= kMaxNestingDepth; ++i) text += "NOT\t";
             return text + "x:y";
         }()},
        {"deep operand after a valid one", "a " + nested_parentheses(kMaxNestingDepth + 1)},
    };
    // The last row starts with a valid operand, so it also checks that a depth failure in a later
    // operand is reported and not taken as the end of the sequence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = grammar_parse_ast(c.query);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), GrammarError::TooDeep);
        // The other entry point must refuse the text as well, though only the refusal is checked
        // and not its reason.
        EXPECT_FALSE(grammar_parse_query(c.query).has_value());
    }
}

}  // namespace
}  // namespace fendra::query_grammar
