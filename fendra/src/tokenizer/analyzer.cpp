/*
 * Checks once, at construction, that the chain exists, because copying and token_stream
 * dereference it without a test; a moved-from analyzer therefore cannot be copied either.
 */
#include "fendra/src/tokenizer/analyzer.hpp"

#include <cstdio>
#include <cstdlib>

namespace fendra {

Analyzer::Analyzer(std::unique_ptr<Tokenizer> chain) : m_chain(std::move(chain)) {
    if (!m_chain) {
        std::fputs("analyzer built without a tokenizer\n", stderr);
        std::abort();
    }
}

Analyzer::Analyzer(const Analyzer& other) : m_chain(other.m_chain->clone()) {}

Analyzer& Analyzer::operator=(const Analyzer& other) {
    if (this != &other) {
        m_chain = other.m_chain->clone();
    }
    return *this;
}

}  // namespace fendra
