/*
 * Renders arbitrary bytes as a quoted, escaped string. append_debug_quoted walks the text once:
 * named escapes come first, then control characters, then whole UTF-8 sequences copied unchanged,
 * and a byte that starts no valid sequence becomes a hex escape. The other two public functions
 * are wrappers that build a string with it.
 */
#include "fendra-common/src/debug_text.hpp"

#include <cstdint>

namespace fendra {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_braced_hex(std::string& out, const char* prefix, std::uint32_t value) {
    out += prefix;
    out += '{';
    std::string digits;
    // The body runs at least once, so zero still yields one digit. Digits come out lowest first,
    // hence the insertion at the front: 0x1F gives "1f", without padding.
    do {
        digits.insert(digits.begin(), kHex[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    out += digits;
    out += '}';
}

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when the bytes there are not one.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    // Strips the length marker from the lead byte: for len 3 the mask 0x7F >> 3 is 0x0F, so E2 82
    // AC decodes to 0x20AC.
    std::uint32_t cp = lead & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), surrogates and values past the
    // Unicode maximum.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; ++i; continue;
            case '\\': out += "\\\\"; ++i; continue;
            case '\n': out += "\\n"; ++i; continue;
            case '\r': out += "\\r"; ++i; continue;
            case '\t': out += "\\t"; ++i; continue;
            case '\0': out += "\\0"; ++i; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            append_braced_hex(out, "\\u", c);
            ++i;
            continue;
        }
        // C1 controls (U+0080 to U+009F, encoded C2 80 to C2 9F) are not printable either.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                append_braced_hex(out, "\\u", next);
                i += 2;
                continue;
            }
        }
        const std::size_t len = utf8_sequence_length(text, i);
        if (len == 0) {
            // Only one byte is consumed, so decoding restarts at the very next one: E2 41 gives
            // \x{e2} followed by A.
            append_braced_hex(out, "\\x", c);
            ++i;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
    out += '"';
}

std::string debug_quoted(std::string_view text) {
    std::string out;
    append_debug_quoted(out, text);
    return out;
}

std::string debug_optional_text(const std::optional<std::string>& text) {
    if (!text) return "None";
    std::string out = "Some(";
    append_debug_quoted(out, *text);
    out += ')';
    return out;
}

}  // namespace fendra
