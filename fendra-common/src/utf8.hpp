#pragma once
// UTF-8 checks shared by the engine's libraries and the application: strict validation and the lossy decoding
// that turns stored bytes (file lists, column names) into text. The one copy of the rule: every other part
// calls these.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fendra {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated sequence.
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;
[[nodiscard]] bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;
// Replaces every maximal invalid subsequence with U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace fendra
