// The tokenizer and the lower-case filter answer for ASCII and for characters of two UTF-8 bytes without the general
// decoder; these tests hold those shortcuts to what the general code gives, character by character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"
#include "fendra/src/tokenizer/unicode_text.hpp"
#include "fendra/src/tokenizer/whitespace_tokenizer.hpp"
#include "fendra/tests/tokenizer/token_matchers.hpp"

namespace fendra {
namespace {

using testing::Tok;

std::string utf8(char32_t c) {
    std::string out;
    unicode::append_utf8(c, out);
    return out;
}

// The texts of the tokens a chain makes of text.
std::vector<std::string> texts(Analyzer& analyzer, std::string_view text) {
    std::vector<std::string> out;
    for (const Tok& tok : testing::analyze(analyzer, text)) out.push_back(tok.text);
    return out;
}

// Whole white-space separated words, lower-cased: the filter sees every byte of a word, well-formed or not.
Analyzer lower_words() { return AnalyzerBuilder::with<WhitespaceTokenizer>().filter<LowerCaseFilter>().build(); }

std::string general_lowercase(std::string_view text) {
    std::string out;
    lowercase_into(text, out);
    return out;
}

TEST(LowerCaseFilter, EveryTwoByteCharacterInAnyPlaceOfAWordGivesTheGeneralRewrite) {
    Analyzer analyzer = lower_words();
    int changed = 0;
    for (char32_t c = 0x80; c < 0x800; ++c) {
        const std::string ch = utf8(c);
        // Alone, between ASCII capitals, before and after a character that leaves the in-place path (U+0130 grows
        // when lower-cased, U+023A's lower case takes three bytes), and twice in a row.
        const std::string words[] = {ch,
                                     "AB" + ch + "Cd",
                                     ch + "\xC4\xB0" + "Q",
                                     "\xC4\xB0" + ch + "Q",
                                     "X\xC8\xBA" + ch,
                                     ch + ch + "Z"};
        for (const std::string& word : words) {
            SCOPED_TRACE(testing::Tok{word});
            const std::vector<std::string> got = texts(analyzer, word);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], general_lowercase(word));
        }
        if (general_lowercase(ch) != ch) ++changed;
    }
    // The sweep covers real mappings, not only characters that map to themselves.
    EXPECT_GT(changed, 400);
}

// ASCII words of every length up to 40, each with one byte changed in every place to the bytes around the capitals
// and to ones that leave ASCII, lower-case as the general rewrite does: a word-at-a-time test that missed a capital
// or a non-ASCII byte anywhere would keep it.
TEST(LowerCaseFilter, AsciiWordsOfEveryLengthWithAnyByteInAnyPlace) {
    Analyzer analyzer = lower_words();
    const char probes[] = {'A', 'M', 'Z', '@', '[', '`', 'a', 'z', '{', '0', '9', '\x7F'};
    const std::string two_byte[] = {"\xC3\x89", "\xC3\xA9", "\xC4\xB0"};  // É, é, İ
    for (std::size_t len = 1; len <= 40; ++len) {
        std::string base;
        for (std::size_t i = 0; i < len; ++i) base.push_back(static_cast<char>('a' + (i * 7) % 26));
        std::vector<std::string> words = {base};
        for (std::size_t at = 0; at < len; ++at) {
            for (char probe : probes) {
                std::string word = base;
                word[at] = probe;
                words.push_back(word);
            }
            for (const std::string& ch : two_byte) {
                std::string word = base;
                word.replace(at, 1, ch);
                words.push_back(word);
            }
        }
        for (const std::string& word : words) {
            SCOPED_TRACE(testing::Tok{word});
            const std::vector<std::string> got = texts(analyzer, word);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], general_lowercase(word));
        }
    }
}

TEST(LowerCaseFilter, IllFormedAndLongerSequencesKeepTheGeneralRewrite) {
    struct Case {
        const char* word;
        const char* lower;
    };
    const Case cases[] = {
        {"ÀÉÎÕÇ", "àéîõç"},
        {"MAÇÃ", "maçã"},
        {"ΣΑΣ", "σασ"},                         // no context rule: every capital sigma becomes U+03C3
        {"İSTANBUL", "i\xCC\x87stanbul"},        // U+0130 grows to three bytes
        {"\xC8\xBA" "A", "\xE2\xB1\xA5" "a"},    // U+023A's lower case, U+2C65, is three bytes
        {"A\xC0\x80" "B", "a\xC0\x80" "b"},      // an overlong lead is copied through
        {"AB\xC3", "ab\xC3"},                    // a lead byte cut by the end of the word
        {"A\xC3" "B", "a\xC3" "b"},              // a lead byte followed by ASCII
        {"\x80Z", "\x80z"},                      // a continuation byte with no lead
        {"\xE2\x82\xAC" "E", "\xE2\x82\xAC" "e"},  // three bytes (the euro sign)
        {"\xF0\x9D\x90\x80" "A", "\xF0\x9D\x90\x80" "a"},  // four bytes
        {"\xE1\xBA\x9E", "\xC3\x9F"},            // U+1E9E, capital sharp s, lower-cases to two bytes
    };
    Analyzer analyzer = lower_words();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(texts(analyzer, c.word), std::vector<std::string>{c.lower});
        EXPECT_EQ(general_lowercase(c.word), c.lower);
    }
}

TEST(SimpleTokenizer, EveryTwoByteCharacterJoinsOrSplitsAsItsClassSays) {
    Analyzer analyzer = AnalyzerBuilder::with<SimpleTokenizer>().build();
    int letters = 0;
    for (char32_t c = 0x80; c < 0x800; ++c) {
        const std::string ch = utf8(c);
        SCOPED_TRACE(static_cast<unsigned>(c));
        const std::vector<Tok> got = testing::analyze(analyzer, "a" + ch + "b " + ch);
        if (unicode::is_alphanumeric(c)) {
            ++letters;
            const std::uint64_t n = ch.size();
            EXPECT_EQ(got, (std::vector<Tok>{{"a" + ch + "b", 0, 2 + n, 0}, {ch, 3 + n, 3 + 2 * n, 1}}));
        } else {
            EXPECT_EQ(got, (std::vector<Tok>{{"a", 0, 1, 0}, {"b", 1 + ch.size(), 2 + ch.size(), 1}}));
        }
    }
    EXPECT_GT(letters, 1000);
    EXPECT_LT(letters, 0x780);
}

TEST(SimpleTokenizer, BrokenTwoByteSequencesSeparateTokens) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Tok> tokens;
    };
    const Case cases[] = {
        {"overlong lead", "a\xC0\x80" "b", {{"a", 0, 1, 0}, {"b", 3, 4, 1}}},
        {"lead at the end", "ab\xC3", {{"ab", 0, 2, 0}}},
        {"lead before ASCII", "a\xC3" "b", {{"a", 0, 1, 0}, {"b", 2, 3, 1}}},
        {"lone continuation", "\xA3" "a", {{"a", 1, 2, 0}}},
        {"letter after a broken lead", "\xC3\xC3\xA3", {{"\xC3\xA3", 1, 3, 0}}},
        {"three-byte letter", "a\xE1\xBA\x9E" "b", {{"a\xE1\xBA\x9E" "b", 0, 5, 0}}},
    };
    Analyzer analyzer = AnalyzerBuilder::with<SimpleTokenizer>().build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::analyze(analyzer, c.text), c.tokens);
    }
}

}  // namespace
}  // namespace fendra
