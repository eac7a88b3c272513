/*
 * Replays a stored token list through the TokenStream interface: a cursor starts at -1, before the
 * first token, and advance() must return true before a token is read.
 */
#include "fendra/src/schema/pre_tokenized.hpp"

#include "fendra-common/src/fatal.hpp"

namespace fendra {

bool PreTokenizedTokenStream::advance() {
    // Saturates at the count so that calls after the end keep answering false.
    if (m_current < static_cast<std::int64_t>(m_value.tokens.size())) ++m_current;
    return m_current < static_cast<std::int64_t>(m_value.tokens.size());
}

const Token& PreTokenizedTokenStream::token() const {
    FENDRA_CHECK(m_current >= 0, "TokenStream not initialized. You should call advance() at least once.");
    FENDRA_CHECK(m_current < static_cast<std::int64_t>(m_value.tokens.size()),
                 "assertion failed: the token stream is exhausted");
    return m_value.tokens[static_cast<std::size_t>(m_current)];
}

Token& PreTokenizedTokenStream::token_mut() {
    // Reuses the checks of token(); casting const away is valid because this object, and so its
    // token list, is not const here.
    return const_cast<Token&>(static_cast<const PreTokenizedTokenStream*>(this)->token());
}

}  // namespace fendra
