#pragma once
// Character tests of the query grammar over UTF-8 text. Every class the grammar distinguishes, except the Unicode
// blanks, is ASCII, so the grammar works on bytes and decodes only where a blank may begin.
#include "fendra-common/src/utf8.hpp"

#include <cstddef>
#include <string_view>

namespace fendra::query_grammar::detail {

// Strict UTF-8: the engine's one rule.
using fendra::is_valid_utf8;

// Byte length of the character that starts at pos in valid UTF-8 text (pos < text.size()).
[[nodiscard]] std::size_t character_length(std::string_view text, std::size_t pos);

// The four blanks that separate parts of a query: space, tab, line feed, carriage return.
[[nodiscard]] constexpr bool is_grammar_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Byte length of the Unicode White_Space character at pos, or 0 when the character there is not one.
// Besides the ASCII ones (U+0009 to U+000D, U+0020): U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
[[nodiscard]] std::size_t unicode_blank_length(std::string_view text, std::size_t pos);

// The characters that end or escape a field name: + ^ ` : { } " [ ] ( ) ! \ * and space.
[[nodiscard]] constexpr bool is_field_special(char c) {
    switch (c) {
    case '+': case '^': case '`': case ':': case '{': case '}': case '"': case '[': case ']':
    case '(': case ')': case '!': case '\\': case '*': case ' ':
        return true;
    default:
        return false;
    }
}

[[nodiscard]] constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace fendra::query_grammar::detail
