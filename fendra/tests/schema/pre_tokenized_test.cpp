/*
 * Covers text that arrives already split into tokens: its JSON form and the stream that hands the
 * tokens out. The JSON tests write a PreTokenizedString, read it back, and try the variations the
 * reader accepts or refuses. The stream tests step through the same three tokens with advance and
 * token, or let process run over them.
 */
#include "fendra/src/schema/pre_tokenized.hpp"

#include <gtest/gtest.h>

namespace fendra {
namespace {

PreTokenizedString three_tokens() {
    PreTokenizedString p;
    p.text = "a \"b\" c";
    // The second token starts at 9 and ends at 2, and the positions run 0, 7, 2, so sorting or
    // checking tokens along the way would break the round trip. The quotes in its text exercise
    // escaping.
    p.tokens = {Token{0, 1, 0, "a", 1}, Token{9, 2, 7, "\"b\"", 3}, Token{5, 6, 2, "c", 1}};  // carried unchecked
    return p;
}

TEST(PreTokenizedJson, CompactFormAndRoundTrip) {
    EXPECT_EQ(pre_tokenized_to_json({}), R"({"text":"","tokens":[]})");
    EXPECT_EQ(pre_tokenized_to_json(three_tokens()),
              R"({"text":"a \"b\" c","tokens":[{"offset_from":0,"offset_to":1,"position":0,"text":"a","position_length":1},)"
              R"({"offset_from":9,"offset_to":2,"position":7,"text":"\"b\"","position_length":3},)"
              R"({"offset_from":5,"offset_to":6,"position":2,"text":"c","position_length":1}]})");
    EXPECT_EQ(pre_tokenized_from_json(*pre_tokenized_to_json(three_tokens())), three_tokens());
    EXPECT_EQ(pre_tokenized_from_json(*pre_tokenized_to_json({})), PreTokenizedString{});
}

TEST(PreTokenizedJson, ReaderTolerancesAndFailures) {
    PreTokenizedString one;
    one.text = "x";
    one.tokens = {Token{0, 1, 0, "x", 1}};
    struct Case {
        const char* name;
        const char* json;
        bool ok;
    };
    // Accepted forms must give the same value as one, hence the single expected object. A token
    // array follows the written key order: offset_from, offset_to, position, text,
    // position_length. No element has a default, so four elements are refused, as is an object
    // without position_length. After the closing brace whitespace is accepted, other text is not.
    const Case cases[] = {
        {"keys in another order",
         R"({"tokens": [{"text": "x", "position_length": 1, "offset_to": 1, "offset_from": 0, "position": 0}], "text": "x"})",
         true},
        {"extra key skipped", R"({"text": "x", "extra": [1, {"a": null}], "tokens": [[0, 1, 0, "x", 1]]})", true},
        {"whitespace after", "{\"text\": \"x\", \"tokens\": [[0, 1, 0, \"x\", 1]]} \n\t", true},
        {"array form", R"(["x", [[0, 1, 0, "x", 1]]])", true},
        {"missing position_length", R"({"text": "x", "tokens": [{"offset_from": 0, "offset_to": 1, "position": 0, "text": "x"}]})",
         false},
        {"text twice", R"({"text": "x", "text": "x", "tokens": []})", false},
        {"junk after", R"({"text": "x", "tokens": []} x)", false},
        {"negative offset", R"({"text": "x", "tokens": [[-1, 1, 0, "x", 1]]})", false},
        {"fractional offset", R"({"text": "x", "tokens": [[0.5, 1, 0, "x", 1]]})", false},
        {"short token array", R"({"text": "x", "tokens": [[0, 1, 0, "x"]]})", false},
        {"tokens not an array", R"({"text": "x", "tokens": {}})", false},
        {"not json", "{", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = pre_tokenized_from_json(c.json);
        ASSERT_EQ(parsed.has_value(), c.ok);
        if (parsed) {
            EXPECT_EQ(*parsed, one);
        }
    }
}

TEST(PreTokenizedTokenStream, YieldsTokensInOrder) {
    PreTokenizedTokenStream stream(three_tokens());
    EXPECT_TRUE(stream.advance());
    EXPECT_EQ(stream.token().text, "a");
    // The change is made to the stream's current token and is seen by the next token() call.
    stream.token_mut().text = "A";
    EXPECT_EQ(stream.token().text, "A");
    EXPECT_TRUE(stream.advance());
    EXPECT_TRUE(stream.advance());
    EXPECT_FALSE(stream.advance());
    // Asking again after the end must keep returning false.
    EXPECT_FALSE(stream.advance());

    PreTokenizedTokenStream again(three_tokens());
    std::vector<std::string> seen;
    again.process([&](const Token& t) { seen.push_back(t.text); });
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "\"b\"", "c"}));

    // With no tokens, next() returns null at once instead of a token.
    PreTokenizedTokenStream empty(PreTokenizedString{});
    EXPECT_EQ(empty.next(), nullptr);
}

TEST(PreTokenizedTokenStreamDeath, TokenBeforeAdvanceStops) {
    PreTokenizedTokenStream stream(three_tokens());
    // The pattern is a regular expression, so the parentheses of advance() are escaped.
    EXPECT_DEATH((void)stream.token(), "TokenStream not initialized. You should call advance\\(\\) at least once.");
}

}  // namespace
}  // namespace fendra
