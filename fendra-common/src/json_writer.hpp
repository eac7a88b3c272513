#pragma once
// The engine's JSON writer over the value tree: members in insertion order, strings with standard escaping
// (\" \\ \b \f \n \r \t, other control characters as \u00XX, everything else as UTF-8), integers in decimal,
// floats in their shortest round-trip form (non-finite floats as null).
//
// Compact: no blank or line break at all ({"text":"a","tokens":[]}).
// Pretty: each member or element on a line of its own, indented by two blanks per level, ": " between key and
// value, the closing bracket on its own line at the enclosing level; empty arrays and objects as [] and {}.
#include <string>
#include <string_view>

#include "fendra-common/src/json_value.hpp"

namespace fendra::json {

enum class Style { Compact, Pretty };

[[nodiscard]] std::string write(const Value& value, Style style = Style::Compact);
void write_to(std::string& out, const Value& value, Style style = Style::Compact);
// Appends `text` as a JSON string literal.
void write_string(std::string& out, std::string_view text);

}  // namespace fendra::json
