#include "fendra/src/tokenizer/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <bitset>

namespace fendra::unicode {

namespace {

// Letters of the Latin, Greek, Cyrillic, Armenian, Hebrew and Arabic blocks (everything that UTF-8 writes in two bytes)
// are most of what non-English text holds. Their answers are copied out of ICU once, on first use, so ICU stays the
// one source of the data while the common characters skip its look-ups.
constexpr char32_t kTwoByteLimit = 0x800;

struct TwoByteData {
    std::bitset<kTwoByteLimit> alphanumeric;
    std::array<char16_t, kTwoByteLimit> lower{};
};

bool ask_icu_alphanumeric(char32_t c) noexcept {
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) {
        return true;
    }
    switch (u_charType(cp)) {
        case U_DECIMAL_DIGIT_NUMBER:
        case U_LETTER_NUMBER:
        case U_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

const TwoByteData& two_byte_data() {
    static const TwoByteData data = [] {
        TwoByteData d;
        for (char32_t c = 0; c < kTwoByteLimit; ++c) {
            // The thresholds of is_alphanumeric apply here too: nothing below U+00AA but ASCII letters and digits,
            // no number below U+00B2.
            d.alphanumeric[c] = c < 0x80 ? is_ascii_alphanumeric(static_cast<unsigned char>(c))
                                : c < 0xAA ? false
                                : c < 0xB2 ? u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0
                                           : ask_icu_alphanumeric(c);
            const UChar32 lower = c < 0xC0 ? static_cast<UChar32>(c) : u_tolower(static_cast<UChar32>(c));
            d.lower[c] = static_cast<char16_t>(lower);
        }
        return d;
    }();
    return data;
}

}  // namespace

char32_t decode_utf8(std::string_view text, std::size_t& i) noexcept {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int64_t>(text.size());
    std::int64_t at = static_cast<std::int64_t>(i);
    const std::int64_t start = at;
    UChar32 c;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) {
        // U8_NEXT may swallow a truncated sequence whole; step one byte so every byte of it is handled alike.
        i = static_cast<std::size_t>(start + 1);
        return kIllFormed;
    }
    i = static_cast<std::size_t>(at);
    return static_cast<char32_t>(c);
}

void append_utf8(char32_t c, std::string& out) {
    char bytes[4];
    std::size_t n = 0;
    bool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(bytes), n, sizeof bytes, static_cast<UChar32>(c), error);
    if (!error) {
        out.append(bytes, n);
    }
}

bool is_alphanumeric(char32_t c) noexcept {
    if (c < 0x80) {
        return is_ascii_alphanumeric(static_cast<unsigned char>(c));
    }
    if (c < kTwoByteLimit) {
        return two_byte_data().alphanumeric[c];
    }
    if (c > 0x10FFFF) {
        return false;
    }
    return ask_icu_alphanumeric(c);
}

bool is_alphanumeric_two_byte(char32_t c) noexcept { return two_byte_data().alphanumeric[c]; }

char32_t simple_lowercase_two_byte(char32_t c) noexcept { return two_byte_data().lower[c]; }

void append_lowercase(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        return;
    }
    // The one unconditional lower-case mapping of Unicode that yields more than one character; every other character
    // maps to one, which ICU's simple mapping gives.
    if (c == 0x130) {
        out.append("i\xCC\x87");
        return;
    }
    if (c < kTwoByteLimit) {
        append_utf8(two_byte_data().lower[c], out);
        return;
    }
    append_utf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), out);
}

}  // namespace fendra::unicode
