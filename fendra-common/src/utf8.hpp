#pragma once
// UTF-8 checks shared by the engine's libraries: strict validation and the lossy decoding that turns stored bytes
// (file lists, column names) into text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fendra {

[[nodiscard]] bool is_valid_utf8(std::string_view text);
// Replaces every maximal invalid subsequence with U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace fendra
