#pragma once

// The whole text is one token, also when it is empty: for values such as addresses that are matched only whole.

#include <memory>
#include <string_view>

#include "fendra/src/tokenizer/token.hpp"

namespace fendra {

class RawTokenizer final : public Tokenizer, private TokenStream {
public:
    RawTokenizer() = default;

    [[nodiscard]] TokenStream& token_stream(std::string_view text) override;
    [[nodiscard]] std::unique_ptr<Tokenizer> clone() const override;

private:
    [[nodiscard]] bool advance() override;
    [[nodiscard]] const Token& token() const override { return m_token; }
    [[nodiscard]] Token& token_mut() override { return m_token; }

    Token m_token;
    bool m_pending = false;
};

}  // namespace fendra
