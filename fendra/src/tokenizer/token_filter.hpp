#pragma once

// A token filter wraps the tokenizer below it and is itself a tokenizer, so chains of any length are built by
// wrapping. Its stream pulls from the inner stream and rewrites or drops the shared token; `token` and `token_mut`
// always reach the one `Token` owned by the tokenizer at the bottom of the chain.

#include <memory>
#include <string_view>

#include "fendra/src/tokenizer/token.hpp"

namespace fendra {

class TokenFilter : public Tokenizer, protected TokenStream {
public:
    [[nodiscard]] TokenStream& token_stream(std::string_view text) final;

protected:
    // inner must not be null.
    explicit TokenFilter(std::unique_ptr<Tokenizer> inner);

    // Called whenever a new stream starts: filters empty their buffers here.
    virtual void on_new_stream() {}

    [[nodiscard]] bool advance_inner() { return m_inner_stream->advance(); }
    [[nodiscard]] const Tokenizer& inner() const { return *m_inner; }
    [[nodiscard]] Token& current() { return *m_token; }

    [[nodiscard]] const Token& token() const final { return *m_token; }
    [[nodiscard]] Token& token_mut() final { return *m_token; }

private:
    std::unique_ptr<Tokenizer> m_inner;
    TokenStream* m_inner_stream = nullptr;
    Token* m_token = nullptr;
};

}  // namespace fendra
