#include "fendra/src/tokenizer/unicode_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace fendra::unicode {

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
    // U+00AA and U+00B2 are the first non-ASCII members of the two sets: below them no look-up is needed.
    if (c < 0xAA || c > 0x10FFFF) {
        return false;
    }
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) {
        return true;
    }
    if (c < 0xB2) {
        return false;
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

void append_lowercase(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        return;
    }
    if (c < 0xC0) {
        append_utf8(c, out);
        return;
    }
    // The one unconditional lower-case mapping of Unicode that yields more than one character; every other character
    // maps to one, which ICU's simple mapping gives.
    if (c == 0x130) {
        out.append("i\xCC\x87");
        return;
    }
    append_utf8(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), out);
}

}  // namespace fendra::unicode
