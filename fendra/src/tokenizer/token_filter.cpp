/*
 * Starting a stream works from the inside out: the inner tokenizer starts first, its stream and
 * token are cached, and only then does the filter's reset hook run.
 */
#include "fendra/src/tokenizer/token_filter.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace fendra {

TokenFilter::TokenFilter(std::unique_ptr<Tokenizer> inner) : m_inner(std::move(inner)) {
    if (!m_inner) {
        std::fputs("token filter built without an inner tokenizer\n", stderr);
        std::abort();
    }
}

TokenStream& TokenFilter::token_stream(std::string_view text) {
    TokenStream& inner = m_inner->token_stream(text);
    m_inner_stream = &inner;
    m_token = &inner.token_mut();
    on_new_stream();
    return *this;
}

}  // namespace fendra
