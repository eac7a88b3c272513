#pragma once
// The engine's strict JSON reader: one value, then only white space (space, tab, line feed, carriage return);
// anything else fails with "trailing characters". Every error carries its line and column. Nesting deeper than
// max_depth (128 by default, the limit meta.json is read with) fails with "recursion limit exceeded".
//
//   auto value = TRY(fendra::json::parse(text));          // JsonResult<Value>
//   error.display() == "expected `:` at line 1 column 7"
//
// Object members keep their order and their duplicates; strings must be valid UTF-8 (\u escapes included, with
// surrogate pairs); integers read as u64 / i64 when they fit, other numbers as f64.
#include <cstdint>
#include <string_view>

#include "fendra-common/src/json_value.hpp"

namespace fendra::json {

struct ParseOptions {
    std::uint32_t max_depth = 128;
};

// Depths above this are clamped, so a caller cannot make the reader's recursion exhaust the stack.
constexpr std::uint32_t kMaxDepthLimit = 1024;

[[nodiscard]] JsonResult<Value> parse(std::string_view text, ParseOptions options = {});

}  // namespace fendra::json
