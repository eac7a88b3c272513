// The simple tokenizer scans ASCII letters and digits eight bytes at a time; these tests hold that shortcut to a
// character-at-a-time tokenization done with the general decoder, for tokens in every place of a text and at its
// end, alone and behind the filters of the default chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendra/src/tokenizer/analyzer.hpp"
#include "fendra/src/tokenizer/length_limit_filter.hpp"
#include "fendra/src/tokenizer/lower_case_filter.hpp"
#include "fendra/src/tokenizer/simple_tokenizer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"
#include "fendra/src/tokenizer/unicode_text.hpp"
#include "fendra/src/tokenizer/whitespace_tokenizer.hpp"
#include "fendra/tests/tokenizer/token_matchers.hpp"

namespace fendra {
namespace {

using testing::Tok;

// Maximal runs of letters and numbers, one character at a time through the general decoder; an ill-formed byte is
// a separator.
std::vector<Tok> reference_tokens(std::string_view text) {
    std::vector<Tok> out;
    std::size_t i = 0;
    std::size_t start = 0;
    bool in_token = false;
    while (i < text.size()) {
        const std::size_t at = i;
        const bool token_char = unicode::is_alphanumeric(unicode::decode_utf8(text, i));
        if (token_char && !in_token) start = at;
        if (!token_char && in_token) out.push_back({std::string(text.substr(start, at - start)), start, at, out.size()});
        in_token = token_char;
    }
    if (in_token) out.push_back({std::string(text.substr(start)), start, text.size(), out.size()});
    return out;
}

// Maximal runs of bytes other than the five white-space separators.
std::vector<Tok> reference_words(std::string_view text) {
    std::vector<Tok> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\n\f\r", i);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t\n\f\r", start), text.size());
        out.push_back({std::string(text.substr(start, end - start)), start, end, out.size()});
        i = end;
    }
    return out;
}

// What the default chain makes of reference_tokens: tokens of 40 bytes or more are dropped (their positions stay
// taken), the rest lower-cased.
std::vector<Tok> reference_default(std::string_view text) {
    std::vector<Tok> out;
    for (Tok tok : reference_tokens(text)) {
        if (tok.text.size() >= 40) continue;
        std::string lower;
        lowercase_into(tok.text, lower);
        tok.text = lower;
        out.push_back(tok);
    }
    return out;
}

TEST(AsciiNonAlphanumericBytes, EveryByteValueInEveryPlaceOfAWord) {
    // Backgrounds of letters, digits and the bytes next to their ranges, so a wrong range bound or a carry from a
    // neighbouring byte shows.
    const char* backgrounds[] = {"aaaaaaaa", "ZZZZZZZZ", "09090909", "zA0aZ9mM", "@[`{/:@[", "\x7F\x80\xFF\xC3 -._"};
    for (const char* background : backgrounds) {
        for (std::size_t place = 0; place < 8; ++place) {
            for (unsigned value = 0; value < 256; ++value) {
                unsigned char bytes[8];
                std::memcpy(bytes, background, 8);
                bytes[place] = static_cast<unsigned char>(value);
                std::uint64_t expected = 0;
                for (std::size_t k = 0; k < 8; ++k) {
                    if (bytes[k] >= 0x80 || !unicode::is_ascii_alphanumeric(bytes[k]))
                        expected |= std::uint64_t{0x80} << (8 * k);
                }
                std::uint64_t word;
                std::memcpy(&word, bytes, 8);
                ASSERT_EQ(unicode::ascii_non_alphanumeric_bytes(word), expected)
                    << "background " << background << ", byte " << value << " at " << place;
            }
        }
    }
}

// Words of every kind the shortcuts tell apart, each alone, at the end of a text, and followed by more text, behind
// separators of every length up to 9 (so each crosses the 8-byte steps in every way).
TEST(SimpleTokenizer, ShortcutsGiveTheGeneralTokensForEveryWordInEveryPlace) {
    const std::string words[] = {
        "a", "ab", "abc", "abcdefg", "abcdefgh", "abcdefghi", "abcdefghijklmno", "abcdefghijklmnop",
        "abcdefghijklmnopq", "intermediaram", "COLHEITADEIRAS", "Maçã", "AÇÃO", "órgãos", "caráter2024",
        "ça", "pçqrstuvwxyzabcdé", "2024", "x1y2z3w4v5u6t7s8", "ΣΑΣ", "İSTANBUL",
        "a\xC0\x80" "b",                 // an overlong lead splits the word
        "abcdefg\xC3",                   // a lead byte cut off
        "abcdefgh\x80ijk",               // a continuation byte with no lead
        "abcdefghij\xE2\x82\xAC" "klm",  // a three-byte character that is not a letter
        "abc\xE1\xBA\x9E" "defghijkl",   // a three-byte letter
        "abcdefghijklmnopqrstuvwxyzabcdefghijklmn",   // 40 bytes: dropped by the default chain
        "abcdefghijklmnopqrstuvwxyzabcdefghijklm",    // 39 bytes: kept
        "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
    };
    const std::string separators[] = {" ", ", ", "-", "\t\n", ". \xC2\xA0", "\xE2\x80\x94"};
    Analyzer simple = AnalyzerBuilder::with<SimpleTokenizer>().build();
    Analyzer whitespace = AnalyzerBuilder::with<WhitespaceTokenizer>().build();
    Analyzer chain = AnalyzerBuilder::with<SimpleTokenizer>().filter<LengthLimitFilter>(40).filter<LowerCaseFilter>().build();
    std::optional<Analyzer> registered = tokenizer_manager_default().get("default");
    ASSERT_TRUE(registered.has_value());
    for (const std::string& word : words) {
        for (std::size_t lead = 0; lead <= 9; ++lead) {
            for (const std::string& separator : separators) {
                const std::string before = std::string(lead, ' ');
                const std::string texts[] = {
                    before + word,
                    before + word + separator,
                    before + word + separator + "seguinte palavra longa o bastante",
                    before + word + separator + word + separator + word,
                };
                for (const std::string& text : texts) {
                    SCOPED_TRACE(testing::Tok{text});
                    EXPECT_EQ(testing::analyze(simple, text), reference_tokens(text));
                    EXPECT_EQ(testing::analyze(whitespace, text), reference_words(text));
                    EXPECT_EQ(testing::analyze(chain, text), reference_default(text));
                    EXPECT_EQ(testing::analyze(*registered, text), reference_default(text));
                }
            }
        }
    }
}

}  // namespace
}  // namespace fendra
