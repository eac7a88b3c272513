/*
 * Grows a single token by appending one step per advance, so its text must still hold the previous
 * prefix when the next call comes.
 */
#include "fendra/src/tokenizer/facet_tokenizer.hpp"

namespace fendra {

TokenStream& FacetTokenizer::token_stream(std::string_view encoded_facet) {
    m_token.reset();
    m_token.position = 0;
    m_text = encoded_facet;
    m_state = State::RootFacetNotEmitted;
    m_position = 0;
    return *this;
}

std::unique_ptr<Tokenizer> FacetTokenizer::clone() const { return std::make_unique<FacetTokenizer>(); }

bool FacetTokenizer::advance() {
    switch (m_state) {
        case State::RootFacetNotEmitted:
            // An empty facet ends here, or the root token would come out twice.
            m_state = m_text.empty() ? State::Terminated : State::UpToPosition;
            m_position = 0;
            m_token.text.clear();
            return true;
        case State::UpToPosition: {
            // Starts one past m_position to skip the separator the last prefix stopped at: for a,
            // 0, b the ends are 1, then 3, and the second append adds 0, b.
            const std::size_t next_sep = m_text.find('\0', m_position + 1);
            const std::size_t end = next_sep == std::string_view::npos ? m_text.size() : next_sep;
            m_token.text.append(m_text.substr(m_position, end - m_position));
            m_token.offset_to = end;
            m_position = end;
            if (next_sep == std::string_view::npos) m_state = State::Terminated;
            return true;
        }
        case State::Terminated: return false;
    }
    return false;
}

}  // namespace fendra
