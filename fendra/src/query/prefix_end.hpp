#pragma once
// prefix_end: the exclusive upper bound of every byte string that begins with a given prefix, for streams that must
// stop at the end of a prefix (a JSON path, the prefix of a phrase-prefix query).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fendra {

// The prefix with its trailing 0xFF bytes dropped and its last remaining byte raised by one ("ab\xff" gives "ac");
// none when no byte remains (an empty prefix, or one of 0xFF bytes only): nothing bounds its extensions.
[[nodiscard]] inline std::optional<std::vector<std::uint8_t>> prefix_end(std::span<const std::uint8_t> prefix) {
    std::vector<std::uint8_t> end(prefix.begin(), prefix.end());
    while (!end.empty() && end.back() == 0xFF) end.pop_back();
    if (end.empty()) return std::nullopt;
    ++end.back();
    return end;
}

}  // namespace fendra
