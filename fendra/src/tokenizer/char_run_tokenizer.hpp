#pragma once

// The scan shared by the simple and the white-space tokenizers: a token is a maximal run of token characters, and
// only the test for a token character differs between the two.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fendra-stacker/src/short_bytes.hpp"
#include "fendra/src/tokenizer/token.hpp"

namespace fendra::detail {

// CharClass::take(text, i) decides whether the character at text[i] is a token character and moves i past it. A
// CharClass may also have ascii_run(p): how many of the 8 bytes at p, from the first, are ASCII token characters.
template <class CharClass>
class CharRunTokenizer final : public Tokenizer, private TokenStream {
public:
    CharRunTokenizer() = default;

    [[nodiscard]] TokenStream& token_stream(std::string_view text) override {
        m_token.reset();
        m_text = text;
        m_cursor = 0;
        return *this;
    }

    [[nodiscard]] std::unique_ptr<Tokenizer> clone() const override {
        return std::make_unique<CharRunTokenizer>();
    }

private:
    [[nodiscard]] bool advance() override {
        m_token.text.clear();
        // Every call consumes a position, also one that finds nothing: the counter wraps from the reset value to 0.
        ++m_token.position;
        const std::size_t size = m_text.size();
        std::size_t i = m_cursor;
        std::size_t from;
        for (;;) {
            if (i >= size) {
                m_cursor = size;
                return false;
            }
            from = i;
            if (CharClass::take(m_text, i)) {
                break;
            }
        }
        std::size_t to = size;
        while (i < size) {
            if constexpr (requires(const char* p) { CharClass::ascii_run(p); }) {
                // Eight bytes a step while they are all ASCII token characters; the byte that stops a step is
                // then taken as below.
                while (size - i >= 8) {
                    const std::size_t run = CharClass::ascii_run(m_text.data() + i);
                    i += run;
                    if (run < 8) break;
                }
                if (i >= size) break;
            }
            const std::size_t at = i;
            if (!CharClass::take(m_text, i)) {
                // The separator that ends the token can never start one, so the next scan begins after it.
                to = at;
                break;
            }
        }
        m_cursor = i;
        m_token.offset_from = from;
        m_token.offset_to = to;
        // Words are short: a plain copy of a few bytes, not a library call, and no fill before it. The size is
        // taken from here, not from the callback's argument: when the string grows, some standard libraries pass
        // the new capacity there.
        const auto* source = reinterpret_cast<const std::uint8_t*>(m_text.data() + from);
        const std::size_t length = to - from;
        m_token.text.resize_and_overwrite(length, [source, length](char* out, std::size_t) {
            stacker::copy_short(reinterpret_cast<std::uint8_t*>(out), source, length);
            return length;
        });
        return true;
    }

    [[nodiscard]] const Token& token() const override { return m_token; }
    [[nodiscard]] Token& token_mut() override { return m_token; }

    Token m_token;
    std::string_view m_text;
    std::size_t m_cursor = 0;
};

}  // namespace fendra::detail
