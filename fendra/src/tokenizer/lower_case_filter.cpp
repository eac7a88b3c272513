#include "fendra/src/tokenizer/lower_case_filter.hpp"

#include <utility>

#include "fendra/src/tokenizer/unicode_text.hpp"

namespace fendra {

namespace {

// Most lower-cased words fit, so the first token of a stream rarely makes the buffer grow again.
constexpr std::size_t kMinimumBuffer = 50;

}  // namespace

void lowercase_into(std::string_view text, std::string& buffer) {
    buffer.clear();
    if (buffer.capacity() < kMinimumBuffer) {
        buffer.reserve(kMinimumBuffer);
    }
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        const char32_t c = unicode::decode_utf8(text, i);
        if (c == unicode::kIllFormed) {
            buffer.push_back(text[at]);
        } else {
            unicode::append_lowercase(c, buffer);
        }
    }
}

LowerCaseFilter::LowerCaseFilter(std::unique_ptr<Tokenizer> inner) : TokenFilter(std::move(inner)) {}

std::unique_ptr<Tokenizer> LowerCaseFilter::clone() const {
    return std::make_unique<LowerCaseFilter>(inner().clone());
}

bool LowerCaseFilter::advance() {
    if (!advance_inner()) {
        return false;
    }
    std::string& text = current().text;
    if (unicode::is_ascii(text)) {
        for (char& b : text) {
            if (b >= 'A' && b <= 'Z') {
                b = static_cast<char>(b + ('a' - 'A'));
            }
        }
        return true;
    }
    lowercase_into(text, m_buffer);
    // The old text's storage becomes the buffer of the next token: no allocation once both have grown.
    text.swap(m_buffer);
    return true;
}

}  // namespace fendra
