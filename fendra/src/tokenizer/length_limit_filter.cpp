/*
 * Pulls inner tokens until one is short enough, so a single advance may skip several; the
 * comparison is strict, so limit 5 passes four bytes but not five.
 */
#include "fendra/src/tokenizer/length_limit_filter.hpp"

#include <utility>

namespace fendra {

LengthLimitFilter::LengthLimitFilter(std::unique_ptr<Tokenizer> inner, std::uint64_t limit)
    : TokenFilter(std::move(inner)), m_limit(limit) {}

std::unique_ptr<Tokenizer> LengthLimitFilter::clone() const {
    return std::make_unique<LengthLimitFilter>(inner().clone(), m_limit);
}

bool LengthLimitFilter::advance() {
    while (advance_inner()) {
        if (current().text.size() < m_limit) {
            return true;
        }
    }
    return false;
}

}  // namespace fendra
