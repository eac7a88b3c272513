#pragma once

// Lower-cases every token, character by character, with no context or language rule (capital sigma always becomes
// U+03C3, U+0130 becomes "i" followed by U+0307). Pure ASCII tokens are changed in place.

#include <memory>
#include <string>
#include <string_view>

#include "fendra/src/tokenizer/token_filter.hpp"

namespace fendra {

// Writes the lower-case form of text into buffer, replacing what it held; its storage is reused. Bytes that are not
// well-formed UTF-8 are copied through unchanged.
void lowercase_into(std::string_view text, std::string& buffer);

class LowerCaseFilter final : public TokenFilter {
public:
    explicit LowerCaseFilter(std::unique_ptr<Tokenizer> inner);

    [[nodiscard]] std::unique_ptr<Tokenizer> clone() const override;

private:
    void on_new_stream() override { m_buffer.clear(); }
    [[nodiscard]] bool advance() override;

    std::string m_buffer;
};

}  // namespace fendra
