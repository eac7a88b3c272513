#pragma once
// ".managed.json": the managed set as a compact JSON array of strings followed by one line feed, e.g.
//   ["00112233445566778899aabbccddeeff.idx","meta.json"]\n
// The order is the set's iteration order and means nothing; an empty set is "[]\n".
#include <cstdint>
#include <expected>
#include <string>
#include <unordered_set>
#include <vector>

#include "fendra-common/src/file_slice.hpp"
#include "fendra-common/src/io_error.hpp"

namespace fendra::directory {

using ManagedPaths = std::unordered_set<std::string>;

// Fails with "path contains invalid UTF-8 characters" when a path cannot be rendered as JSON text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, IoError> render_managed_paths(const ManagedPaths& paths);

// Parses the text (already decoded from UTF-8) as a JSON array of strings; the error describes what was wrong
// and where.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> parse_managed_paths(const std::string& text);

}  // namespace fendra::directory
