#pragma once
// Strict UTF-8 validation for the text values that the engine reads back from its own files and term bytes.
#include "fendra-common/src/utf8.hpp"

#include <string_view>

namespace fendra {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
[[nodiscard]] inline bool utf8_is_valid(std::string_view bytes) noexcept { return is_valid_utf8(bytes); }

}  // namespace fendra
