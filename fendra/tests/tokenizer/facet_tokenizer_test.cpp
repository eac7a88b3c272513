/*
 * Checks how an encoded facet path, whose steps are joined by NUL bytes, becomes a list of tokens.
 * The helper drains a stream through process and keeps the texts, which the table then compares in
 * order from the root down. After the table, the same tokenizer is stepped by hand to see how a
 * stream ends, and a clone is used on another path.
 */
#include "fendra/src/tokenizer/facet_tokenizer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fendra {
namespace {

std::vector<std::string> tokens_of(FacetTokenizer& tokenizer, std::string_view encoded) {
    std::vector<std::string> out;
    tokenizer.token_stream(encoded).process([&](const Token& t) {
        // Ancestors of one facet share position 0, so depth shows in the text and not in the
        // position.
        EXPECT_EQ(t.position, 0u);
        out.push_back(t.text);
    });
    return out;
}

TEST(FacetTokenizer, YieldsTheRootThenEveryAncestorPrefix) {
    using namespace std::string_literals;
    FacetTokenizer tokenizer;
    struct Case {
        const char* name;
        std::string encoded;
        std::vector<std::string> tokens;
    };
    // The s suffix keeps the embedded NUL bytes: as a plain C string, "a\0b" would stop at the
    // first one and become "a".
    const Case cases[] = {
        {"root", "", {""}},
        {"one step", "a", {"", "a"}},
        {"two steps", "a\0b"s, {"", "a", "a\0b"s}},
        {"three steps", "abc\0de\0f"s, {"", "abc", "abc\0de"s, "abc\0de\0f"s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokens_of(tokenizer, c.encoded), c.tokens);
    }
    // A finished stream stays finished, and the tokenizer serves the next facet afresh.
    TokenStream& stream = tokenizer.token_stream("x");
    EXPECT_TRUE(stream.advance());
    EXPECT_TRUE(stream.advance());
    EXPECT_FALSE(stream.advance());
    EXPECT_FALSE(stream.advance());
    // The temporary clone lives until the end of this full expression, so the reference taken from
    // it stays valid throughout the call.
    EXPECT_EQ(tokens_of(*static_cast<FacetTokenizer*>(tokenizer.clone().get()), "y"), (std::vector<std::string>{"", "y"}));
}

}  // namespace
}  // namespace fendra
