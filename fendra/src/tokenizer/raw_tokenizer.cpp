#include "fendra/src/tokenizer/raw_tokenizer.hpp"

namespace fendra {

TokenStream& RawTokenizer::token_stream(std::string_view text) {
    // The token is complete before the first advance: its position is 0, not the reset value, because no advance
    // increments it.
    m_token.offset_from = 0;
    m_token.offset_to = text.size();
    m_token.position = 0;
    m_token.position_length = 1;
    m_token.text.assign(text);
    m_pending = true;
    return *this;
}

std::unique_ptr<Tokenizer> RawTokenizer::clone() const {
    return std::make_unique<RawTokenizer>();
}

bool RawTokenizer::advance() {
    const bool pending = m_pending;
    m_pending = false;
    return pending;
}

}  // namespace fendra
