#pragma once

// Tokens are the maximal runs of letters and numbers of any script; every other character separates tokens and is
// dropped. This is the tokenizer of every analyzer that splits prose into words.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fendra/src/tokenizer/char_run_tokenizer.hpp"
#include "fendra/src/tokenizer/unicode_text.hpp"

namespace fendra {

namespace detail {

struct AlphanumericRuns {
    // How many of the 8 bytes at p, from the first, are ASCII letters or digits.
    [[nodiscard]] static std::size_t ascii_run(const char* p) noexcept {
        static_assert(std::endian::native == std::endian::little, "the first byte must be the word's low byte");
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return static_cast<std::size_t>(std::countr_zero(unicode::ascii_non_alphanumeric_bytes(w))) / 8;
    }

    [[nodiscard]] static bool take(std::string_view text, std::size_t& i) noexcept {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ++i;
            return unicode::is_ascii_alphanumeric(b);
        }
        if (i + 1 < text.size()) {
            const char32_t c = unicode::two_byte_value(b, static_cast<unsigned char>(text[i + 1]));
            if (c != unicode::kIllFormed) {
                i += 2;
                return unicode::is_alphanumeric_two_byte(c);
            }
        }
        return unicode::is_alphanumeric(unicode::decode_utf8(text, i));
    }
};

}  // namespace detail

using SimpleTokenizer = detail::CharRunTokenizer<detail::AlphanumericRuns>;

}  // namespace fendra
