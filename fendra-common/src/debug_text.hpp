#pragma once
// Debug renderings shared by every engine error and record: quoted, escaped strings in the form the engine's
// error texts embed ("Some(\"msg\")", "FileDoesNotExist(\"meta.json\")"), and the None/Some wrapper.
#include <optional>
#include <string>
#include <string_view>

namespace fendra {

// Appends `text` between double quotes; `"` and `\` get a backslash, \t \r \n \0 their usual escapes, other
// control characters (and DEL) \u{XX}; bytes that are not valid UTF-8 are written as \x{XX}.
void append_debug_quoted(std::string& out, std::string_view text);
[[nodiscard]] std::string debug_quoted(std::string_view text);

// "None" or "Some(" + quoted text + ")".
[[nodiscard]] std::string debug_optional_text(const std::optional<std::string>& text);

}  // namespace fendra
