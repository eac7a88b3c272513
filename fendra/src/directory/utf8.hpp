#pragma once
// The two UTF-8 checks the directory needs: strict validation (the meta-file watcher's lines) and the lossy
// decoding that turns ".managed.json" into text before parsing.
#include <span>
#include <string>
#include <string_view>

namespace fendra::directory {

[[nodiscard]] bool is_valid_utf8(std::string_view text);
// Replaces every maximal invalid subsequence with U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace fendra::directory
