#pragma once

// The per-character ASCII folding table: accented Latin letters to their base letters, ligatures to their letters,
// enclosed, fullwidth, superscript and subscript forms to plain ASCII, typographic punctuation to its ASCII form.

#include <cstddef>
#include <optional>
#include <string_view>

namespace fendra {

// The ASCII replacement of c (1 to 4 characters from U+0021 to U+007E, in static storage), or nothing when c keeps
// itself. No code point below U+00AB has a replacement, so ASCII text is never changed.
[[nodiscard]] std::optional<std::string_view> fold_char(char32_t c) noexcept;

// How many code points have a replacement.
[[nodiscard]] std::size_t fold_table_size() noexcept;

}  // namespace fendra
