/*
 * Checks the byte layout of JSON paths inside terms. JsonPathWriter joins segments with the byte
 * 0x01; JsonTermWriter builds such a path in the caller's Term and closes it with a zero byte and
 * a type byte, after which value bytes are appended. json_text_token_terms reuses that closed
 * prefix for one token after another. A small test covers the per-path position map.
 */
#include "fendra/src/schema/json_path.hpp"

#include <gtest/gtest.h>

namespace fendra {
namespace {

// Copies by pointer and length, since the value holds zero bytes that would end a C string.
std::string value_of(const Term& t) {
    const auto v = t.value_bytes();
    return {reinterpret_cast<const char*>(v.data()), v.size()};
}

TEST(JsonPathWriter, PushAndPop) {
    struct Case {
        const char* name;
        bool expand_dots;
        std::vector<std::string_view> pushes;
        std::string_view path;
    };
    // A separator is added when the path is not empty, so "" then "a" gives just "a". The literals
    // are split after \x01 because a following b or c would be read as part of the hex escape.
    const Case cases[] = {
        {"dots expanded", true, {"a", "b.c"}, "a\x01" "b\x01" "c"},
        {"dots kept", false, {"a", "b.c"}, "a\x01" "b.c"},
        {"empty segment after a", false, {"a", ""}, "a\x01"},
        {"a after an empty first segment", false, {"", "a"}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonPathWriter w(c.expand_dots);
        for (auto s : c.pushes) w.push_segment(s);
        EXPECT_EQ(w.path(), c.path);
    }
    JsonPathWriter w(true);
    w.push_segment("a");
    w.push_segment("b.c");
    // One pop undoes one push: "b.c" was expanded to two parts and both go.
    w.pop();
    EXPECT_EQ(w.path(), "a");
    w.pop();
    w.pop();  // popping an empty writer does nothing
    EXPECT_EQ(w.path(), "");
}

TEST(JsonTermWriter, BuildsQueryTermsAndReopens) {
    Term term = Term::with_capacity(16);
    JsonTermWriter w(term, Field{1}, false);
    w.push_path_segment("a");
    w.push_path_segment("b");
    w.close_path_and_set_type(TermType::Str);
    term.append_bytes(std::string_view("x"));
    // The length 6 counts a, 0x01, b, 0x00, s and x; without it the view would end at the zero
    // byte.
    EXPECT_EQ(value_of(term), std::string_view("a\x01" "b\x00sx", 6));
    EXPECT_EQ(term_debug(term), R"(Term(field=1, type=Json, path=a.b, type=Str, "x"))");

    // Pushing after a close restores the separator in place of the end-of-path byte.
    w.push_path_segment("c.d");
    w.close_path_and_set_type(TermType::U64);
    EXPECT_EQ(value_of(term), std::string_view("a\x01" "b\x01" "c.d\x00u", 9));

    Term expanded = Term::with_capacity(0);
    JsonTermWriter e(expanded, Field{0}, true);
    e.push_path_segment("c.d");
    e.close_path_and_set_type(TermType::Bool);
    EXPECT_EQ(value_of(expanded), std::string_view("c\x01" "d\x00o", 5));
}

TEST(JsonTermWriter, TokenTermsShareThePathPrefix) {
    Term term = Term::with_capacity(0);
    JsonTermWriter w(term, Field{2}, false);
    w.push_path_segment("t");
    w.close_path_and_set_type(TermType::Str);
    // Taken after the close and before a token is added: 3 bytes, for t, 0x00 and s. Both calls
    // start from this length, so the second term ends in "em", not "casaem".
    const std::size_t len = w.value_len();
    std::vector<std::pair<std::uint64_t, Term>> out;
    json_text_token_terms(term, len, 0, "casa", out);
    json_text_token_terms(term, len, 1, "em", out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(value_of(out[0].second), std::string_view("t\x00scasa", 7));
    EXPECT_EQ(out[1].first, 1u);
    EXPECT_EQ(value_of(out[1].second), std::string_view("t\x00sem", 5));
}

TEST(IndexingPositionsPerPath, InsertsZeroedAndKeepsEntries) {
    IndexingPositionsPerPath map;
    IndexingPosition& p = map.get(7);
    EXPECT_EQ(p.num_tokens, 0u);
    EXPECT_EQ(p.end_position, 0u);
    // Writes through the reference into the map, so the next get(7) sees 12.
    p.end_position = 12;
    EXPECT_EQ(map.get(7).end_position, 12u);
    EXPECT_EQ(map.get(8).end_position, 0u);
}

}  // namespace
}  // namespace fendra
