#pragma once

// Replaces every character that has an ASCII folding (see fold_char) by it, so that 'ação' and 'acao' index and
// search as one word. Characters without one (other scripts, combining marks, most symbols) stay, so a folded token may
// still hold non-ASCII text. Offsets and position are left alone.

#include <memory>
#include <string>
#include <string_view>

#include "fendra/src/tokenizer/token_filter.hpp"

namespace fendra {

// Writes text into buffer with every foldable character replaced, replacing what buffer held; its storage is reused.
// Bytes that are not well-formed UTF-8 are copied through unchanged.
void fold_to_ascii(std::string_view text, std::string& buffer);

class AsciiFoldFilter final : public TokenFilter {
public:
    explicit AsciiFoldFilter(std::unique_ptr<Tokenizer> inner);

    [[nodiscard]] std::unique_ptr<Tokenizer> clone() const override;

private:
    void on_new_stream() override { m_buffer.clear(); }
    [[nodiscard]] bool advance() override;

    std::string m_buffer;
};

}  // namespace fendra
