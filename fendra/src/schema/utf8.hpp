#pragma once
// Strict UTF-8 validation for the text values that the engine reads back from its own files and term bytes.
#include <string_view>

namespace fendra {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
[[nodiscard]] bool utf8_is_valid(std::string_view bytes) noexcept;

}  // namespace fendra
