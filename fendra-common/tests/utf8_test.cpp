// The one UTF-8 rule of the engine and the application: strict validation and lossy decoding.
#include "fendra-common/src/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fendra {
namespace {

// The cases sit on both sides of the limits that a lead byte sets for the byte after it. ED 9F BF
// is U+D7FF and passes, while ED A0 80 would be the surrogate U+D800 and fails. C0 AF would spell
// `/` in two bytes, and such overlong forms are refused.
TEST(Utf8Validation, AcceptsWellFormedAndRejectsMalformedText) {
    const struct {
        const char* name;
        // Kept as a string with its own length, since the NUL case would be cut short by a plain C
        // string.
        std::string text;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ASCII with NUL", std::string("a\0b", 3), true},
        {"two bytes", "\xc3\xa7", true},
        {"three bytes", "\xe2\x80\x80", true},
        {"four bytes, highest", "\xf4\x8f\xbf\xbf", true},
        {"lone continuation", "\x80", false},
        {"overlong two bytes", "\xc0\xaf", false},
        {"overlong two bytes C1", "\xc1\xbf", false},
        {"overlong three bytes", "\xe0\x9f\xbf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"last before surrogates", "\xed\x9f\xbf", true},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"F5 lead", "\xf5\x80\x80\x80", false},
        {"FF", "\xff", false},
        {"truncated two", "\xc3", false},
        {"truncated three", "\xe2\x80", false},
        {"truncated four", "\xf0\x9f\x98", false},
        {"bad third byte", "\xe2\x80\x41", false},
        {"bad fourth byte", "\xf0\x9f\x98\x41", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_utf8(c.text), c.valid);
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(is_valid_utf8(bytes), c.valid) << "the byte-span spelling";
    }
}

// A cut-off but so far correct prefix counts as one unit: E2 80 at the end gives one replacement.
// A0 cannot follow ED, so ED is replaced alone, then A0 and 80 one by one, three in all.
TEST(Utf8Lossy, EveryMaximalInvalidSubsequenceBecomesOneReplacement) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        // One input is written as two adjacent literals because a hex escape would otherwise take
        // the following `b` as another digit.
        std::string bytes;
        std::string text;
    } cases[] = {
        {"valid stays", "a\xc3\xa7\xf0\x9f\x98\x80", "a\xc3\xa7\xf0\x9f\x98\x80"},
        {"lone continuation", "a\x80" "b", "a" + fffd + "b"},
        {"truncated three at the end", "a\xe2\x80", "a" + fffd},
        {"truncated four then ASCII", "\xf0\x9f\x98z", fffd + "z"},
        {"two bad bytes, two replacements", "\xff\xfe", fffd + fffd},
        {"surrogate: lead alone is bad, then two continuations", "\xed\xa0\x80", fffd + fffd + fffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        const std::string out = utf8_lossy(bytes);
        EXPECT_EQ(out, c.text);
        // Whatever the input, the decoded text must pass the strict check.
        EXPECT_TRUE(is_valid_utf8(out));
    }
}

}  // namespace
}  // namespace fendra
