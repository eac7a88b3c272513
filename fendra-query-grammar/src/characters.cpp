/*
 * Measures in bytes the UTF-8 character or blank that starts at a position, which must lie inside
 * the text because its first byte is read unchecked.
 */
#include "fendra-query-grammar/src/characters.hpp"

#include <cstdint>

namespace fendra::query_grammar::detail {

std::size_t character_length(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    // Tested from the highest range down, so 0xE2 gives 3. A stray continuation byte such as 0xA9
    // counts as one byte, so a scan still advances.
    if (lead >= 0xF0) {
        length = 4;
    } else if (lead >= 0xE0) {
        length = 3;
    } else if (lead >= 0xC0) {
        length = 2;
    }
    // Stay inside the text even if it was not validated.
    return length <= text.size() - pos ? length : text.size() - pos;
}

std::size_t unicode_blank_length(std::string_view text, std::size_t pos) {
    const std::size_t left = text.size() - pos;
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
    if (b0 == 0xC2 && left >= 2) {
        const auto b1 = static_cast<unsigned char>(text[pos + 1]);
        return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;  // U+0085, U+00A0
    }
    // The remaining blanks take three bytes, so a shorter rest cannot be one, and the two reads
    // below stay inside the text.
    if (left < 3) return 0;
    const auto b1 = static_cast<unsigned char>(text[pos + 1]);
    const auto b2 = static_cast<unsigned char>(text[pos + 2]);
    if (b0 == 0xE1) return b1 == 0x9A && b2 == 0x80 ? 3 : 0;  // U+1680
    if (b0 == 0xE2 && b1 == 0x80) {
        // U+2000 to U+200A, U+2028, U+2029, U+202F
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
    }
    if (b0 == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;  // U+205F
    if (b0 == 0xE3) return b1 == 0x80 && b2 == 0x80 ? 3 : 0;  // U+3000
    return 0;
}

}  // namespace fendra::query_grammar::detail
