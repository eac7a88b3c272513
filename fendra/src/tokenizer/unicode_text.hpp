#pragma once

// The character-level facts that analysis rests on: an ASCII scan, a bounded UTF-8 decoder and the Unicode classes and
// case mapping, all taken from ICU so that one Unicode version answers every question.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace fendra::unicode {

// What the decoder yields for a byte that does not begin a well-formed sequence. It is not a scalar value, so no class
// test accepts it and every rewrite copies the offending bytes through unchanged.
inline constexpr char32_t kIllFormed = 0xFFFFFFFF;

// True when no byte of text is 0x80 or above. Eight bytes are tested at a time: pure ASCII tokens are the common case
// and this scan is all they cost in the lower-case and folding filters.
[[nodiscard]] inline bool is_ascii(std::string_view text) noexcept {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t seen = 0;
    while (n >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        seen |= word;
        p += 8;
        n -= 8;
    }
    for (; n > 0; --n, ++p) {
        seen |= static_cast<unsigned char>(*p);
    }
    return (seen & kHighBits) == 0;
}

// Decodes the character starting at text[i] and moves i past it; i < text.size() is required. An ill-formed sequence
// gives kIllFormed and moves i past its first byte only (never past the end), so a scan always makes progress and
// resynchronises on the next lead byte.
[[nodiscard]] char32_t decode_utf8(std::string_view text, std::size_t& i) noexcept;

// Appends the UTF-8 form of the scalar value c.
void append_utf8(char32_t c, std::string& out);

// The letters-and-numbers test of the simple tokenizer: ASCII letters and digits, then, from U+00AA on, the Alphabetic
// property or a number category (Nd, Nl, No).
[[nodiscard]] inline bool is_ascii_alphanumeric(unsigned char b) noexcept {
    return static_cast<unsigned char>((b | 0x20) - 'a') < 26 || static_cast<unsigned char>(b - '0') < 10;
}
[[nodiscard]] bool is_alphanumeric(char32_t c) noexcept;
// The bytes of w (in memory order, low byte first) that are not ASCII letters or digits, bytes of 0x80 and above
// included: bit 7 of each such byte is set, every other bit is clear (so 0 when all 8 bytes are).
[[nodiscard]] constexpr std::uint64_t ascii_non_alphanumeric_bytes(std::uint64_t w) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // With bit 7 cleared no byte carries into the next below: x + (0x80 - lo) has bit 7 set exactly when x >= lo.
    const std::uint64_t x = w & ~kHigh;
    const std::uint64_t digit = (x + kOnes * (0x80 - '0')) & ~(x + kOnes * (0x80 - ('9' + 1)));
    const std::uint64_t folded = x | (kOnes * 0x20);
    const std::uint64_t letter = (folded + kOnes * (0x80 - 'a')) & ~(folded + kOnes * (0x80 - ('z' + 1)));
    return ~((digit | letter) & ~w) & kHigh;
}

// The characters UTF-8 writes in two bytes (U+0080 to U+07FF) are most of what non-English text holds besides ASCII;
// these answer for them without a general decode. two_byte_value gives the character of a lead byte 0xC2 to 0xDF
// and a continuation byte, or kIllFormed for any other pair.
[[nodiscard]] inline char32_t two_byte_value(unsigned char lead, unsigned char next) noexcept {
    if (static_cast<unsigned char>(lead - 0xC2) > 0xDF - 0xC2 || (next & 0xC0) != 0x80) return kIllFormed;
    return (static_cast<char32_t>(lead & 0x1F) << 6) | (next & 0x3F);
}
// is_alphanumeric and the simple lower-case mapping for c in U+0080 to U+07FF (the one full mapping of that range
// that differs, U+0130's, is append_lowercase's to apply).
[[nodiscard]] bool is_alphanumeric_two_byte(char32_t c) noexcept;
[[nodiscard]] char32_t simple_lowercase_two_byte(char32_t c) noexcept;

// Appends the full lower-case mapping of c, taken alone: no context rule (so capital sigma is always U+03C3) and no
// language rule. Characters below U+00C0 other than "A" to "Z" map to themselves.
void append_lowercase(char32_t c, std::string& out);

}  // namespace fendra::unicode
