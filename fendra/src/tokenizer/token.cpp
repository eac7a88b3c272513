/*
 * Restores the declared defaults, so a reset token equals a new one.
 */
#include "fendra/src/tokenizer/token.hpp"

namespace fendra {

void Token::reset() noexcept {
    offset_from = 0;
    offset_to = 0;
    position = kResetPosition;
    text.clear();
    position_length = 1;
}

}  // namespace fendra
