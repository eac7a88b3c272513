/*
 * Pins down what the simple, whitespace and raw tokenizers yield, alone or followed by a length
 * limit and lower-casing. A large table names a chain and a text for each row, and the tokens are
 * compared by text, byte offsets and position. The later tests step streams by hand to cover what
 * a table cannot show: behaviour past the end, reuse after a half-read stream, clones, and
 * rewriting a token in place. The tokenizer or analyzer keeps the state of its stream, so asking
 * it for a new stream starts over.
 */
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

// Rows store one of these values instead of an analyzer, so that a fresh chain can be built for
// each row.
enum class AnalyzerChain { Simple, Whitespace, Raw, SimpleLimit40, SimpleLower, SimpleLimit40Lower };

Analyzer make_analyzer(AnalyzerChain chain) {
    switch (chain) {
        case AnalyzerChain::Simple:
            return AnalyzerBuilder::with<SimpleTokenizer>().build();
        case AnalyzerChain::Whitespace:
            return AnalyzerBuilder::with<WhitespaceTokenizer>().build();
        case AnalyzerChain::Raw:
            return AnalyzerBuilder::with<RawTokenizer>().build();
        case AnalyzerChain::SimpleLimit40:
            return AnalyzerBuilder::with<SimpleTokenizer>().filter<LengthLimitFilter>(40).build();
        case AnalyzerChain::SimpleLower:
            return AnalyzerBuilder::with<SimpleTokenizer>().filter<LowerCaseFilter>().build();
        case AnalyzerChain::SimpleLimit40Lower:
            // The order of the filters matters. The limit measures the word as written, so a word
            // of 39 bytes passes even if lower-casing then makes it 40 bytes long.
            return AnalyzerBuilder::with<SimpleTokenizer>().filter<LengthLimitFilter>(40).filter<LowerCaseFilter>().build();
    }
    // Reached only for a value outside the enumerators; it gives the function a result on that
    // path too.
    return AnalyzerBuilder::with<RawTokenizer>().build();
}

// Takes a string and not a single char, so that a multi-byte character can be repeated whole: a
// two-byte unit repeated 20 times gives 40 bytes. Zero repeats give an empty string.
std::string repeat(std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// One row of the table below. The tokens must match in number and order as well as in content, and
// an empty list means that the stream yields nothing.
struct Case {
    const char* name;
    AnalyzerChain chain;
    std::string text;
    std::vector<Tok> tokens;
};

TEST(Tokenizers, TokenTextsOffsetsAndPositions) {
    // The lengths lie around the limit of 40 bytes: 45 is well past it, 40 is the first length
    // dropped and 39 the last one kept.
    const std::string a45 = repeat("a", 45);
    const std::string b40 = repeat("b", 40);
    const std::string c39 = repeat("C", 39);
    const std::string a_tilde20 = repeat("\xC3\xA3", 20);               // 40 bytes
    const std::string a_tilde19 = repeat("\xC3\xA3", 19) + "a";         // 39 bytes
    const std::string dotted_i39 = "\xC4\xB0" + repeat("A", 37);        // 39 bytes, 40 once lower-cased
    const std::string wide_upper = repeat("\xC3\x84", 60);               // longer than the buffer's first size
    // Offsets are byte positions in the source. In "a " + a45 + " b" the dropped word covers 2 to
    // 47, so "b" starts at 48 and has position 2. In the row that counts bytes, 20 two-byte
    // letters fill 0 to 40 and are dropped; the next word runs from 41 to 80 with position 1. Some
    // literals are split before a letter such as b because a hex escape would otherwise take that
    // letter as another digit.
    const Case cases[] = {
        // Simple tokenizer: runs of letters and numbers.
        {"words and punctuation", AnalyzerChain::Simple, "Hello, World!", {{"Hello", 0, 5, 0}, {"World", 7, 12, 1}}},
        {"empty text", AnalyzerChain::Simple, "", {}},
        {"only separators", AnalyzerChain::Simple, ",;- !", {}},
        {"two-byte letter", AnalyzerChain::Simple, "S\xC3\xA3o Paulo 2024",
         {{"S\xC3\xA3o", 0, 4, 0}, {"Paulo", 5, 10, 1}, {"2024", 11, 15, 2}}},
        {"superscript two inside a word", AnalyzerChain::Simple, "x\xC2\xB2y", {{"x\xC2\xB2y", 0, 4, 0}}},
        {"parenthesised digit one inside a word", AnalyzerChain::Simple, "a\xE2\x91\xB4" "b", {{"a\xE2\x91\xB4" "b", 0, 5, 0}}},
        {"feminine ordinal, first non-ASCII letter", AnalyzerChain::Simple, "1\xC2\xAA", {{"1\xC2\xAA", 0, 3, 0}}},
        {"vulgar fraction is a number", AnalyzerChain::Simple, "3\xC2\xBD", {{"3\xC2\xBD", 0, 3, 0}}},
        {"middle dot splits", AnalyzerChain::Simple, "a\xC2\xB7" "b", {{"a", 0, 1, 0}, {"b", 3, 4, 1}}},
        {"apostrophe splits", AnalyzerChain::Simple, "l'eau", {{"l", 0, 1, 0}, {"eau", 2, 5, 1}}},
        {"hyphen splits", AnalyzerChain::Simple, "bem-vindo", {{"bem", 0, 3, 0}, {"vindo", 4, 9, 1}}},
        {"other scripts", AnalyzerChain::Simple, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \xE6\x9D\xB1\xE4\xBA\xAC",
         {{"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", 0, 12, 0}, {"\xE6\x9D\xB1\xE4\xBA\xAC", 13, 19, 1}}},
        {"separator runs consume no positions", AnalyzerChain::Simple, "  a ,, b  ", {{"a", 2, 3, 0}, {"b", 7, 8, 1}}},
        {"token at the very end", AnalyzerChain::Simple, ".z", {{"z", 1, 2, 0}}},
        // Bytes that are not UTF-8 separate words and never cut into a character.
        {"stray byte separates", AnalyzerChain::Simple, "a\xFF" "b", {{"a", 0, 1, 0}, {"b", 2, 3, 1}}},
        {"truncated sequence at the end", AnalyzerChain::Simple, "ab\xC3", {{"ab", 0, 2, 0}}},
        {"truncated sequence before a letter", AnalyzerChain::Simple, "\xE2\x91x", {{"x", 2, 3, 0}}},

        // White-space tokenizer: only the five ASCII spaces separate.
        {"vertical tab is a token character", AnalyzerChain::Whitespace, "a\vb c", {{"a\vb", 0, 3, 0}, {"c", 4, 5, 1}}},
        {"no-break space is a token character", AnalyzerChain::Whitespace, "x\xC2\xA0y", {{"x\xC2\xA0y", 0, 4, 0}}},
        {"ideographic space is a token character", AnalyzerChain::Whitespace, "x\xE3\x80\x80y", {{"x\xE3\x80\x80y", 0, 5, 0}}},
        {"punctuation stays", AnalyzerChain::Whitespace, "foo,bar baz.", {{"foo,bar", 0, 7, 0}, {"baz.", 8, 12, 1}}},
        {"all five separators", AnalyzerChain::Whitespace, " \t\n\f\r", {}},
        {"padded", AnalyzerChain::Whitespace, "\r\nOl\xC3\xA1\t ", {{"Ol\xC3\xA1", 2, 6, 0}}},

        // Raw tokenizer: the whole text, even empty.
        {"raw empty", AnalyzerChain::Raw, "", {{"", 0, 0, 0}}},
        {"raw keeps everything", AnalyzerChain::Raw, "Ol\xC3\xA1, MUNDO ", {{"Ol\xC3\xA1, MUNDO ", 0, 12, 0}}},

        // Length limit: tokens of 40 bytes or more go, and keep their position.
        {"45 letters dropped", AnalyzerChain::SimpleLimit40, "a " + a45 + " b", {{"a", 0, 1, 0}, {"b", 48, 49, 2}}},
        {"exactly 40 bytes dropped", AnalyzerChain::SimpleLimit40, "a " + b40 + " b", {{"a", 0, 1, 0}, {"b", 43, 44, 2}}},
        {"39 bytes kept", AnalyzerChain::SimpleLimit40, c39, {{c39, 0, 39, 0}}},
        {"limit counts bytes, not characters", AnalyzerChain::SimpleLimit40, a_tilde20 + " " + a_tilde19,
         {{a_tilde19, 41, 80, 1}}},
        {"every token dropped", AnalyzerChain::SimpleLimit40, a45, {}},

        // Lower-casing, character by character.
        {"accented capital", AnalyzerChain::SimpleLower, "\xC3\x89" "COLE", {{"\xC3\xA9" "cole", 0, 6, 0}}},
        {"capital sigma never becomes final sigma", AnalyzerChain::SimpleLower, "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
         {{"\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", 0, 8, 0}}},
        {"dotted capital I grows to two characters", AnalyzerChain::SimpleLower, "\xC4\xB0", {{"i\xCC\x87", 0, 2, 0}}},
        {"ASCII in place", AnalyzerChain::SimpleLower, "HeLLo W0RLD", {{"hello", 0, 5, 0}, {"w0rld", 6, 11, 1}}},
        {"mixed ASCII and Latin-1", AnalyzerChain::SimpleLower, "\xC3\x80" "B\xC2\xAA", {{"\xC3\xA0" "b\xC2\xAA", 0, 5, 0}}},
        {"title-case digraph", AnalyzerChain::SimpleLower, "\xC7\x85", {{"\xC7\x86", 0, 2, 0}}},
        {"Cyrillic capitals", AnalyzerChain::SimpleLower, "\xD0\x9C\xD0\x98\xD0\xA0", {{"\xD0\xBC\xD0\xB8\xD1\x80", 0, 6, 0}}},
        {"a token longer than the first buffer", AnalyzerChain::SimpleLower, wide_upper,
         {{repeat("\xC3\xA4", 60), 0, 120, 0}}},
        {"ASCII token after a rewritten one", AnalyzerChain::SimpleLower, "\xC3\x89T\xC3\x89 ABC DEF",
         {{"\xC3\xA9t\xC3\xA9", 0, 5, 0}, {"abc", 6, 9, 1}, {"def", 10, 13, 2}}},

        // The limit reads the text before lower-casing, which may lengthen it.
        {"39-byte token that grows past the limit", AnalyzerChain::SimpleLimit40Lower, dotted_i39,
         {{"i\xCC\x87" + repeat("a", 37), 0, 39, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no row depends on state left by an earlier one.
        Analyzer analyzer = make_analyzer(c.chain);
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
        // The start is read before the word is appended. The first word covers 0 to 1, the space
        // follows, and the word of 15 letters then covers 2 to 17.
        const std::uint64_t from = text.size();
        // Adding the length shifts the alphabet, so neighbouring words start with different
        // letters: length 15 starts at p and length 16 at q. Bytes left over from the previous
        // word would therefore not match.
        for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('a' + (i + length) % 26));
        // The expected text is cut out before the separating space is added, so the space stays
        // outside the token.
        expected.push_back({text.substr(from), from, text.size(), position++});
        text += " ";
    }
    // The words hold lower-case ASCII letters and are parted by single spaces, so both tokenizers
    // must cut at the same places and one expected list serves for both.
    for (const AnalyzerChain chain : {AnalyzerChain::Simple, AnalyzerChain::Whitespace}) {
        Analyzer analyzer = make_analyzer(chain);
        EXPECT_EQ(testing::analyze(analyzer, text), expected);
    }
}

TEST(Tokenizers, ExhaustedStreamStaysExhaustedAndStillConsumesPositions) {
    SimpleTokenizer tokenizer;
    TokenStream& stream = tokenizer.token_stream("one");
    ASSERT_TRUE(stream.advance());
    EXPECT_EQ(stream.token().position, 0u);
    // The return value is what tells the end. The position still goes up by one on a failed call,
    // from 0 to 1 and then to 2, so after the end it is no count of the tokens yielded.
    EXPECT_FALSE(stream.advance());
    EXPECT_EQ(stream.token().position, 1u);
    EXPECT_FALSE(stream.advance());
    EXPECT_EQ(stream.token().position, 2u);
    // The pulling form reports the same end as a null pointer.
    EXPECT_EQ(stream.next(), nullptr);

    // The raw tokenizer has a single token to give, so its second call already fails and the third
    // must not yield the text again.
    RawTokenizer raw;
    TokenStream& once = raw.token_stream("x");
    EXPECT_TRUE(once.advance());
    EXPECT_FALSE(once.advance());
    EXPECT_FALSE(once.advance());
}

TEST(Tokenizers, NewStreamResetsTheToken) {
    // The longest chain is used here, so that state left behind in the tokenizer or in either
    // filter would show.
    Analyzer analyzer = make_analyzer(AnalyzerChain::SimpleLimit40Lower);
    TokenStream& first = analyzer.token_stream("Alfa Beta Gama");
    ASSERT_NE(first.next(), nullptr);
    // After the second token the stream stands at position 1 with "beta" and offsets 5 to 9,
    // values that would be easy to spot in the next result.
    ASSERT_NE(first.next(), nullptr);
    // A stream left half-read must not leak its position, offsets or text into the next one.
    const std::vector<Tok> second = testing::analyze(analyzer, "\xC3\x89psilon");
    EXPECT_EQ(second, (std::vector<Tok>{{"\xC3\xA9psilon", 0, 8, 0}}));
    // With no text there is no token to overwrite old values, so the empty text and zero offsets
    // seen after the failed advance must come from the reset itself.
    TokenStream& empty = analyzer.token_stream("");
    EXPECT_FALSE(empty.advance());
    EXPECT_EQ(empty.token().text, "");
    EXPECT_EQ(empty.token().offset_from, 0u);
    EXPECT_EQ(empty.token().offset_to, 0u);
}

TEST(Tokenizers, ResetTokenStartsBeforePositionZero) {
    // The offsets, text and length start out different from their reset values, so a field that
    // reset skipped would be noticed. The length goes back to 1 and not to 0, as a token covers
    // one position by default.
    Token token{3, 9, 4, "texto", 2};
    token.reset();
    EXPECT_EQ(token, (Token{0, 0, Token::kResetPosition, "", 1}));
}

TEST(Tokenizers, NextYieldsTheSameTokensAsProcess) {
    Analyzer analyzer = make_analyzer(AnalyzerChain::SimpleLower);
    const std::string text = "Um DOIS, tr\xC3\x8As";
    const std::vector<Tok> processed = testing::analyze(analyzer, text);
    std::vector<Tok> pulled;
    TokenStream& stream = analyzer.token_stream(text);
    // A null pointer ends the loop. The fields are copied out before the next call, which may
    // reuse the same token object.
    while (const Token* token = stream.next()) {
        pulled.push_back({token->text, token->offset_from, token->offset_to, token->position});
    }
    EXPECT_EQ(pulled, processed);
    // Two empty lists would also be equal, so the count makes sure that the comparison above
    // covered real tokens.
    EXPECT_EQ(processed.size(), 3u);
}

TEST(Tokenizers, CloneIsIndependentOfTheOriginal) {
    Analyzer original = make_analyzer(AnalyzerChain::SimpleLower);
    TokenStream& running = original.token_stream("Primeiro Segundo");
    // The original has given its first token, at position 0, when the clone is made, so cloning
    // happens in the middle of a stream.
    ASSERT_NE(running.next(), nullptr);
    Analyzer copy = original.clone();
    // The copy starts fresh and leaves the original's stream where it was.
    EXPECT_EQ(testing::analyze(copy, "Outro"), (std::vector<Tok>{{"outro", 0, 5, 0}}));
    // Continuing the old stream after the clone has finished must give the second word at position
    // 1; a shared cursor would give another word or the end.
    const Token* second = running.next();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text, "segundo");
    EXPECT_EQ(second->position, 1u);
}

TEST(Tokenizers, TokenTextCanBeRewrittenThroughTheStream) {
    WhitespaceTokenizer tokenizer;
    TokenStream& stream = tokenizer.token_stream("abc");
    ASSERT_TRUE(stream.advance());
    // Writing to the text leaves the offsets alone: they go on describing the source, which is
    // what lets a filter change a word without losing its place.
    stream.token_mut().text = "xyz";
    EXPECT_EQ(stream.token().text, "xyz");
    EXPECT_EQ(stream.token().offset_to, 3u);
}

}  // namespace
}  // namespace fendra
