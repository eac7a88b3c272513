#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <string>

#include "fendra/src/tokenizer/unicode_text.hpp"

namespace fendra::unicode {
namespace {

bool is_scalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// The shortcuts (ASCII without a look-up, nothing below U+00AA, numbers only from U+00B2) must never change an answer
// that the Unicode data itself would give.
TEST(UnicodeText, AlphanumericShortcutsAgreeWithTheUnicodeData) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const auto cp = static_cast<UChar32>(c);
        const int8_t type = u_charType(cp);
        const bool expected = u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER ||
                              type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
        if (is_alphanumeric(c) != expected) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
            return;
        }
    }
    EXPECT_FALSE(is_alphanumeric(kIllFormed));
}

// Mapping each character alone must give Unicode's full lower-case mapping of that character in isolation: the
// multi-character special case included, no context rule applied.
TEST(UnicodeText, LowercaseOfEachCharacterIsTheFullUnicodeMapping) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (!is_scalar(c)) continue;
        UChar source[2];
        int32_t source_length = 0;
        U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(c));
        UChar lowered[8];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t lowered_length = u_strToLower(lowered, 8, source, source_length, "", &status);
        ASSERT_TRUE(U_SUCCESS(status));
        std::string expected;
        for (int32_t i = 0; i < lowered_length;) {
            UChar32 unit;
            U16_NEXT(lowered, i, lowered_length, unit);
            append_utf8(static_cast<char32_t>(unit), expected);
        }
        std::string actual;
        append_lowercase(c, actual);
        if (actual != expected) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
            return;
        }
    }
}

TEST(UnicodeText, DecodeReportsIllFormedSequencesOneByteAtATime) {
    struct Case {
        const char* name;
        std::string text;
        char32_t value;
        std::size_t next;
    };
    const Case cases[] = {
        {"ASCII", "a", U'a', 1},
        {"two bytes", "\xC3\xA3", 0xE3, 2},
        {"three bytes", "\xE2\x91\xB4", 0x2474, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"highest scalar", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"lone continuation byte", "\x80", kIllFormed, 1},
        {"overlong slash", "\xC0\xAF", kIllFormed, 1},
        {"encoded surrogate", "\xED\xA0\x80", kIllFormed, 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kIllFormed, 1},
        {"truncated three-byte sequence", std::string("\xE2\x91", 2), kIllFormed, 1},
        {"lead byte followed by ASCII", "\xC3" "a", kIllFormed, 1},
        {"invalid byte FF", "\xFF", kIllFormed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t i = 0;
        EXPECT_EQ(decode_utf8(c.text, i), c.value);
        EXPECT_EQ(i, c.next);
    }
}

TEST(UnicodeText, AsciiScanFindsAHighByteAtEveryOffset) {
    // Lengths around the eight-byte step catch a word loop that skips the tail or reads past it.
    for (std::size_t length = 0; length <= 25; ++length) {
        const std::string plain(length, 'x');
        EXPECT_TRUE(is_ascii(plain)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            std::string text = plain;
            text[at] = '\x80';
            EXPECT_FALSE(is_ascii(text)) << length << " " << at;
        }
    }
    // Only the first `length` bytes of a view count.
    const std::string tail = "abcdefgh\xC3";
    EXPECT_TRUE(is_ascii(std::string_view(tail).substr(0, 8)));
}

}  // namespace
}  // namespace fendra::unicode
