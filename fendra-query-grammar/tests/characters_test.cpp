/*
 * Checks two helpers that look at the UTF-8 character starting at a byte offset and return a
 * length in bytes. One returns 0 for whatever is not white space, the other measures any
 * character; both are also given texts that end in the middle of a character.
 */
#include "fendra-query-grammar/src/characters.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fendra::query_grammar::detail {
namespace {

TEST(UnicodeBlanks, ExactlyTheWhiteSpaceCharacters) {
    // Lengths count bytes: U+0085 takes two, U+3000 three. A blank cut short, such as a lone \xc2,
    // must give 0.
    const struct {
        const char* name;
        std::string text;
        std::size_t length;
    } cases[] = {
        {"tab", "\t", 1},       {"line feed", "\n", 1},        {"vertical tab", "\v", 1},
        {"form feed", "\f", 1}, {"carriage return", "\r", 1}, {"space", " ", 1},
        {"U+0085", "\u0085", 2}, {"U+00A0", "\u00A0", 2},     {"U+1680", "\u1680", 3},
        {"U+2000", "\u2000", 3}, {"U+200A", "\u200A", 3},     {"U+2028", "\u2028", 3},
        {"U+2029", "\u2029", 3}, {"U+202F", "\u202F", 3},     {"U+205F", "\u205F", 3},
        {"U+3000", "\u3000", 3},
        // Neighbours and look-alikes that are not White_Space.
        {"letter", "a", 0},     {"U+0008", "\b", 0},          {"U+000E", "\x0e", 0},
        {"U+0084", "\u0084", 0}, {"U+00A1", "\u00A1", 0},     {"U+180E", "\u180E", 0},
        {"U+200B", "\u200B", 0}, {"U+2027", "\u2027", 0},     {"U+202A", "\u202A", 0},
        {"U+2060", "\u2060", 0}, {"U+3001", "\u3001", 0},     {"U+FEFF", "\uFEFF", 0},
        {"truncated U+00A0", "\xc2", 0}, {"truncated U+3000", "\xe3\x80", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unicode_blank_length(c.text, 0), c.length);
    }
}

TEST(CharacterLength, StaysInsideTheText) {
    EXPECT_EQ(character_length("a", 0), 1u);
    EXPECT_EQ(character_length("\xc3\xa7", 0), 2u);
    EXPECT_EQ(character_length("\xe2\x80\x80", 0), 3u);
    EXPECT_EQ(character_length("\xf0\x9f\x98\x80", 0), 4u);
    // The lead byte \xf0 announces four bytes but only two are there, so the length stops at 2.
    EXPECT_EQ(character_length("\xf0\x9f", 0), 2u);
}

}  // namespace
}  // namespace fendra::query_grammar::detail
