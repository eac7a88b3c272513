#pragma once

// Tokens are the maximal runs of characters other than the five ASCII white-space characters (space, tab, line feed,
// form feed, carriage return). Punctuation, the vertical tab and every non-ASCII space stay inside tokens.

#include <cstddef>
#include <string_view>

#include "fendra/src/tokenizer/char_run_tokenizer.hpp"

namespace fendra {

namespace detail {

struct NonWhitespaceRuns {
    // Byte at a time: the separators are ASCII, and no byte of a multi-byte UTF-8 sequence is below 0x80, so a run can
    // only ever end on a character boundary.
    [[nodiscard]] static bool take(std::string_view text, std::size_t& i) noexcept {
        switch (text[i++]) {
            case ' ':
            case '\t':
            case '\n':
            case '\f':
            case '\r':
                return false;
            default:
                return true;
        }
    }
};

}  // namespace detail

using WhitespaceTokenizer = detail::CharRunTokenizer<detail::NonWhitespaceRuns>;

}  // namespace fendra
