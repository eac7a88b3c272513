/*
 * Rewrites the shared token's text after the inner stage has advanced, decoding it one character
 * at a time and looking each up in the fold table.
 */
#include "fendra/src/tokenizer/ascii_fold_filter.hpp"

#include <utility>

#include "fendra/src/tokenizer/ascii_fold_table.hpp"
#include "fendra/src/tokenizer/unicode_text.hpp"

namespace fendra {

void fold_to_ascii(std::string_view text, std::string& buffer) {
    buffer.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        const char32_t c = unicode::decode_utf8(text, i);
        if (c != unicode::kIllFormed) {
            if (const auto replacement = fold_char(c)) {
                buffer.append(*replacement);
                continue;
            }
        }
        // Reached for ill-formed bytes and for characters without a folding: the source bytes from
        // where decoding began are copied, not re-encoded.
        buffer.append(text.substr(at, i - at));
    }
}

AsciiFoldFilter::AsciiFoldFilter(std::unique_ptr<Tokenizer> inner) : TokenFilter(std::move(inner)) {}

std::unique_ptr<Tokenizer> AsciiFoldFilter::clone() const {
    return std::make_unique<AsciiFoldFilter>(inner().clone());
}

bool AsciiFoldFilter::advance() {
    if (!advance_inner()) {
        return false;
    }
    std::string& text = current().text;
    // The common case: an ASCII token costs one scan and is neither copied nor touched.
    if (unicode::is_ascii(text)) {
        return true;
    }
    // The output needs its own buffer, since fold_to_ascii clears it before reading text; the swap
    // then leaves the old storage for the next token.
    fold_to_ascii(text, m_buffer);
    text.swap(m_buffer);
    return true;
}

}  // namespace fendra
