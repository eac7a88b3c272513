#pragma once

// Cuts an encoded facet (its steps joined by 0 bytes, no leading separator; the root is empty) into the facet and
// all its ancestors, root first: the encoded form a, 0, b yields the empty token, a, then a, 0, b. Each token is
// indexed as a facet term, so a document with the facet /a/b is found under /, /a and /a/b. Every token has
// position 0: facet fields keep no positions.

#include <memory>
#include <string_view>

#include "fendra/src/tokenizer/token.hpp"

namespace fendra {

class FacetTokenizer final : public Tokenizer, private TokenStream {
public:
    FacetTokenizer() = default;

    // `encoded_facet` must outlive the stream.
    [[nodiscard]] TokenStream& token_stream(std::string_view encoded_facet) override;
    [[nodiscard]] std::unique_ptr<Tokenizer> clone() const override;

private:
    enum class State { RootFacetNotEmitted, UpToPosition, Terminated };

    [[nodiscard]] bool advance() override;
    [[nodiscard]] const Token& token() const override { return m_token; }
    [[nodiscard]] Token& token_mut() override { return m_token; }

    std::string_view m_text;
    Token m_token;
    State m_state = State::Terminated;
    std::size_t m_position = 0;
};

}  // namespace fendra
