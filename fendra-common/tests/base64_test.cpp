// The strict base64 decoder: a table of valid, invalid and boundary texts with their exact errors, and a round trip
// of random bytes through a reference encoder written here.
#include "fendra-common/src/base64.hpp"

#include <gtest/gtest.h>

#include <random>

namespace fendra {
namespace {

using Kind = Base64DecodeError::Kind;

// Packs up to three bytes into the top of a 24-bit value and writes it as four 6-bit symbols,
// highest first. A group of n bytes needs n + 1 symbols and '=' fills the rest: the single byte
// 0x68 gives 0x680000, symbols 26 and 0, so "aA==".
std::string encode(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        // Bytes past the end enter as zeros, so the unused low bits of the last real symbol are
        // zero, which the decoder insists on.
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? bytes[i + k] : 0);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

TEST(FendraBase64, DecodesCanonicalTextsAndNamesEachFault) {
    struct Case {
        const char* name;
        std::string_view text;
        std::optional<std::string> bytes;
        std::string error;  // debug form when bytes is none
    };
    // In the two boundary cases the last symbol carries bits that belong to no byte. 'l' is 37,
    // binary 100101, and with one '=' its two low bits must be zero; 'k' is 36, so "aGk=" passes.
    // With two '=' four low bits must be zero, and 'B' is 1.
    const Case cases[] = {
        {"empty", "", "", ""},                                         // valid
        {"two bytes", "aGk=", "hi", ""},                               // valid
        {"one byte", "aA==", "h", ""},                                 // valid
        {"three bytes", "aGVs", "hel", ""},                            // valid
        {"longer", "aGVsbG8=", "hello", ""},                           // valid
        {"plus and slash", "+/8=", std::string("\xfb\xff", 2), ""},    // valid
        {"missing padding", "aGk", std::nullopt, "InvalidPadding"},    // invalid
        {"too much padding", "aGk==", std::nullopt, "InvalidPadding"}, // invalid
        {"padding alone", "=", std::nullopt, "InvalidPadding"},        // invalid
        {"byte outside the alphabet", "a-k=", std::nullopt, "InvalidByte(1, 45)"},
        {"url-safe alphabet refused", "_w==", std::nullopt, "InvalidByte(0, 95)"},
        {"padding inside", "a=Gk", std::nullopt, "InvalidByte(1, 61)"},
        {"padding before a space", "aGk= ", std::nullopt, "InvalidByte(3, 61)"},
        {"one symbol past a group", "aGVsb", std::nullopt, "InvalidLength"},
        {"non-zero trailing bits of two", "aGl=", std::nullopt, "InvalidLastSymbol(2, 108)"},  // boundary
        {"non-zero trailing bits of one", "aB==", std::nullopt, "InvalidLastSymbol(1, 66)"},   // boundary
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = decode_base64(c.text);
        if (c.bytes) {
            ASSERT_TRUE(got) << got.error().debug();
            EXPECT_EQ(std::string(got->begin(), got->end()), *c.bytes);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().debug(), c.error);
        }
    }
    EXPECT_EQ(decode_base64("a-k=").error(), (Base64DecodeError{Kind::InvalidByte, 1, '-'}));
}

TEST(FendraBase64, RandomBytesRoundTripAndCuttingALastGroupFails) {
    std::mt19937 rng(5);
    // Lengths from 0 to 199 pass through each remainder modulo 3, so texts with no, one and two
    // padding characters all occur.
    for (std::size_t n = 0; n < 200; ++n) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        const std::string text = encode(bytes);
        const auto back = decode_base64(text);
        ASSERT_TRUE(back) << text;
        ASSERT_EQ(*back, bytes);
        // The text length is a multiple of four, so cutting one to three characters leaves a
        // broken group. For the empty text the bound is 1 and the loop does not run.
        for (std::size_t cut = 1; cut < std::min<std::size_t>(text.size() + 1, 4); ++cut)
            ASSERT_FALSE(decode_base64(std::string_view(text).substr(0, text.size() - cut))) << text << " cut " << cut;
    }
}

}  // namespace
}  // namespace fendra
