#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/length_limit_filter.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/raw_tokenizer.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"
#include "fendra/src/tokenizer/whitespace_tokenizer.hpp"
#include "fendra/tests/tokenizer/token_matchers.hpp"

namespace fendra {
namespace {

using testing::Tok;

enum class Chain { Simple, Whitespace, Raw, SimpleLimit40, SimpleLower, SimpleLimit40Lower };

Analyzer make(Chain chain) {
    switch (chain) {
        case Chain::Simple:
            return AnalyzerBuilder::with<SimpleTokenizer>().build();
        case Chain::Whitespace:
            return AnalyzerBuilder::with<WhitespaceTokenizer>().build();
        case Chain::Raw:
            return AnalyzerBuilder::with<RawTokenizer>().build();
        case Chain::SimpleLimit40:
            return AnalyzerBuilder::with<SimpleTokenizer>().filter<LengthLimitFilter>(40).build();
        case Chain::SimpleLower:
            return AnalyzerBuilder::with<SimpleTokenizer>().filter<LowerCaseFilter>().build();
        case Chain::SimpleLimit40Lower:
            return AnalyzerBuilder::with<SimpleTokenizer>().filter<LengthLimitFilter>(40).filter<LowerCaseFilter>().build();
    }
    return AnalyzerBuilder::with<RawTokenizer>().build();
}

std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

struct Case {
    const char* name;
    Chain chain;
    std::string text;
    std::vector<Tok> tokens;
};

TEST(Tokenizers, TokenTextsOffsetsAndPositions) {
    const std::string a45 = repeat("a", 45);
    const std::string b40 = repeat("b", 40);
    const std::string c39 = repeat("C", 39);
    const std::string a_tilde20 = repeat("\xC3\xA3", 20);               // 40 bytes
    const std::string a_tilde19 = repeat("\xC3\xA3", 19) + "a";         // 39 bytes
    const std::string dotted_i39 = "\xC4\xB0" + repeat("A", 37);        // 39 bytes, 40 once lower-cased
    const std::string wide_upper = repeat("\xC3\x84", 60);               // longer than the buffer's first size
    const Case cases[] = {
        // Simple tokenizer: runs of letters and numbers.
        {"words and punctuation", Chain::Simple, "Hello, World!", {{"Hello", 0, 5, 0}, {"World", 7, 12, 1}}},
        {"empty text", Chain::Simple, "", {}},
        {"only separators", Chain::Simple, ",;- !", {}},
        {"two-byte letter", Chain::Simple, "S\xC3\xA3o Paulo 2024",
         {{"S\xC3\xA3o", 0, 4, 0}, {"Paulo", 5, 10, 1}, {"2024", 11, 15, 2}}},
        {"superscript two inside a word", Chain::Simple, "x\xC2\xB2y", {{"x\xC2\xB2y", 0, 4, 0}}},
        {"parenthesised digit one inside a word", Chain::Simple, "a\xE2\x91\xB4" "b", {{"a\xE2\x91\xB4" "b", 0, 5, 0}}},
        {"feminine ordinal, first non-ASCII letter", Chain::Simple, "1\xC2\xAA", {{"1\xC2\xAA", 0, 3, 0}}},
        {"vulgar fraction is a number", Chain::Simple, "3\xC2\xBD", {{"3\xC2\xBD", 0, 3, 0}}},
        {"middle dot splits", Chain::Simple, "a\xC2\xB7" "b", {{"a", 0, 1, 0}, {"b", 3, 4, 1}}},
        {"apostrophe splits", Chain::Simple, "l'eau", {{"l", 0, 1, 0}, {"eau", 2, 5, 1}}},
        {"hyphen splits", Chain::Simple, "bem-vindo", {{"bem", 0, 3, 0}, {"vindo", 4, 9, 1}}},
        {"other scripts", Chain::Simple, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE6\x9D\xB1\xE4\xBA\xAC",
         {{"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", 0, 12, 0}, {"\xE6\x9D\xB1\xE4\xBA\xAC", 13, 19, 1}}},
        {"separator runs consume no positions", Chain::Simple, "  a ,, b  ", {{"a", 2, 3, 0}, {"b", 7, 8, 1}}},
        {"token at the very end", Chain::Simple, ".z", {{"z", 1, 2, 0}}},
        // Bytes that are not UTF-8 separate words and never cut into a character.
        {"stray byte separates", Chain::Simple, "a\xFF" "b", {{"a", 0, 1, 0}, {"b", 2, 3, 1}}},
        {"truncated sequence at the end", Chain::Simple, "ab\xC3", {{"ab", 0, 2, 0}}},
        {"truncated sequence before a letter", Chain::Simple, "\xE2\x91x", {{"x", 2, 3, 0}}},

        // White-space tokenizer: only the five ASCII spaces separate.
        {"vertical tab is a token character", Chain::Whitespace, "a\vb c", {{"a\vb", 0, 3, 0}, {"c", 4, 5, 1}}},
        {"no-break space is a token character", Chain::Whitespace, "x\xC2\xA0y", {{"x\xC2\xA0y", 0, 4, 0}}},
        {"ideographic space is a token character", Chain::Whitespace, "x\xE3\x80\x80y", {{"x\xE3\x80\x80y", 0, 5, 0}}},
        {"punctuation stays", Chain::Whitespace, "foo,bar baz.", {{"foo,bar", 0, 7, 0}, {"baz.", 8, 12, 1}}},
        {"all five separators", Chain::Whitespace, " \t\n\f\r", {}},
        {"padded", Chain::Whitespace, "\r\nOl\xC3\xA1\t ", {{"Ol\xC3\xA1", 2, 6, 0}}},

        // Raw tokenizer: the whole text, even empty.
        {"raw empty", Chain::Raw, "", {{"", 0, 0, 0}}},
        {"raw keeps everything", Chain::Raw, "Ol\xC3\xA1, MUNDO ", {{"Ol\xC3\xA1, MUNDO ", 0, 12, 0}}},

        // Length limit: tokens of 40 bytes or more go, and keep their position.
        {"45 letters dropped", Chain::SimpleLimit40, "a " + a45 + " b", {{"a", 0, 1, 0}, {"b", 48, 49, 2}}},
        {"exactly 40 bytes dropped", Chain::SimpleLimit40, "a " + b40 + " b", {{"a", 0, 1, 0}, {"b", 43, 44, 2}}},
        {"39 bytes kept", Chain::SimpleLimit40, c39, {{c39, 0, 39, 0}}},
        {"limit counts bytes, not characters", Chain::SimpleLimit40, a_tilde20 + " " + a_tilde19,
         {{a_tilde19, 41, 80, 1}}},
        {"every token dropped", Chain::SimpleLimit40, a45, {}},

        // Lower-casing, character by character.
        {"accented capital", Chain::SimpleLower, "\xC3\x89" "COLE", {{"\xC3\xA9" "cole", 0, 6, 0}}},
        {"capital sigma never becomes final sigma", Chain::SimpleLower, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
         {{"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", 0, 8, 0}}},
        {"dotted capital I grows to two characters", Chain::SimpleLower, "\xC4\xB0", {{"i\xCC\x87", 0, 2, 0}}},
        {"ASCII in place", Chain::SimpleLower, "HeLLo W0RLD", {{"hello", 0, 5, 0}, {"w0rld", 6, 11, 1}}},
        {"mixed ASCII and Latin-1", Chain::SimpleLower, "\xC3\x80" "B\xC2\xAA", {{"\xC3\xA0" "b\xC2\xAA", 0, 5, 0}}},
        {"title-case digraph", Chain::SimpleLower, "\xC7\x85", {{"\xC7\x86", 0, 2, 0}}},
        {"Cyrillic capitals", Chain::SimpleLower, "\xD0\x9C\xD0\x98\xD0\xA0", {{"\xD0\xBC\xD0\xB8\xD1\x80", 0, 6, 0}}},
        {"a token longer than the first buffer", Chain::SimpleLower, wide_upper,
         {{repeat("\xC3\xA4", 60), 0, 120, 0}}},
        {"ASCII token after a rewritten one", Chain::SimpleLower, "\xC3\x89T\xC3\x89 ABC DEF",
         {{"\xC3\xA9t\xC3\xA9", 0, 5, 0}, {"abc", 6, 9, 1}, {"def", 10, 13, 2}}},

        // The limit reads the text before lower-casing, which may lengthen it.
        {"39-byte token that grows past the limit", Chain::SimpleLimit40Lower, dotted_i39,
         {{"i\xCC\x87" + repeat("a", 37), 0, 39, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analyzer analyzer = make(c.chain);
        EXPECT_EQ(testing::analyze(analyzer, c.text), c.tokens);
    }
}

// Each token a little longer than the last, so the token's string grows again and again by less than twice its
// size: every token keeps exactly its own bytes, for both run tokenizers.
TEST(Tokenizers, TokensThatOutgrowTheStringKeepExactlyTheirText) {
    std::string text;
    std::vector<Tok> expected;
    std::uint64_t position = 0;
    for (const std::size_t length : {1, 15, 16, 17, 29, 31, 33, 47, 63, 65, 100, 129, 250}) {
        const std::uint64_t from = text.size();
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + (i + length) % 26));
        expected.push_back({text.substr(from), from, text.size(), position++});
        text += " ";
    }
    for (const Chain chain : {Chain::Simple, Chain::Whitespace}) {
        Analyzer analyzer = make(chain);
        EXPECT_EQ(testing::analyze(analyzer, text), expected);
    }
}

TEST(Tokenizers, ExhaustedStreamStaysExhaustedAndStillConsumesPositions) {
    SimpleTokenizer tokenizer;
    TokenStream& stream = tokenizer.token_stream("one");
    ASSERT_TRUE(stream.advance());
    EXPECT_EQ(stream.token().position, 0u);
    EXPECT_FALSE(stream.advance());
    EXPECT_EQ(stream.token().position, 1u);
    EXPECT_FALSE(stream.advance());
    EXPECT_EQ(stream.token().position, 2u);
    EXPECT_EQ(stream.next(), nullptr);

    RawTokenizer raw;
    TokenStream& once = raw.token_stream("x");
    EXPECT_TRUE(once.advance());
    EXPECT_FALSE(once.advance());
    EXPECT_FALSE(once.advance());
}

TEST(Tokenizers, NewStreamResetsTheToken) {
    Analyzer analyzer = make(Chain::SimpleLimit40Lower);
    TokenStream& first = analyzer.token_stream("Alfa Beta Gama");
    ASSERT_NE(first.next(), nullptr);
    ASSERT_NE(first.next(), nullptr);
    // A stream left half-read must not leak its position, offsets or text into the next one.
    const std::vector<Tok> second = testing::analyze(analyzer, "\xC3\x89psilon");
    EXPECT_EQ(second, (std::vector<Tok>{{"\xC3\xA9psilon", 0, 8, 0}}));
    TokenStream& empty = analyzer.token_stream("");
    EXPECT_FALSE(empty.advance());
    EXPECT_EQ(empty.token().text, "");
    EXPECT_EQ(empty.token().offset_from, 0u);
    EXPECT_EQ(empty.token().offset_to, 0u);
}

TEST(Tokenizers, ResetTokenStartsBeforePositionZero) {
    Token token{3, 9, 4, "texto", 2};
    token.reset();
    EXPECT_EQ(token, (Token{0, 0, Token::kResetPosition, "", 1}));
}

TEST(Tokenizers, NextYieldsTheSameTokensAsProcess) {
    Analyzer analyzer = make(Chain::SimpleLower);
    const std::string text = "Um DOIS, tr\xC3\x8As";
    const std::vector<Tok> processed = testing::analyze(analyzer, text);
    std::vector<Tok> pulled;
    TokenStream& stream = analyzer.token_stream(text);
    while (const Token* token = stream.next()) {
        pulled.push_back({token->text, token->offset_from, token->offset_to, token->position});
    }
    EXPECT_EQ(pulled, processed);
    EXPECT_EQ(processed.size(), 3u);
}

TEST(Tokenizers, CloneIsIndependentOfTheOriginal) {
    Analyzer original = make(Chain::SimpleLower);
    TokenStream& running = original.token_stream("Primeiro Segundo");
    ASSERT_NE(running.next(), nullptr);
    Analyzer copy = original.clone();
    // The copy starts fresh and leaves the original's stream where it was.
    EXPECT_EQ(testing::analyze(copy, "Outro"), (std::vector<Tok>{{"outro", 0, 5, 0}}));
    const Token* second = running.next();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text, "segundo");
    EXPECT_EQ(second->position, 1u);
}

TEST(Tokenizers, TokenTextCanBeRewrittenThroughTheStream) {
    WhitespaceTokenizer tokenizer;
    TokenStream& stream = tokenizer.token_stream("abc");
    ASSERT_TRUE(stream.advance());
    stream.token_mut().text = "xyz";
    EXPECT_EQ(stream.token().text, "xyz");
    EXPECT_EQ(stream.token().offset_to, 3u);
}

}  // namespace
}  // namespace fendra
