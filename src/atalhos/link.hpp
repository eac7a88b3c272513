#pragma once
// Two readers the shortcut icons need: one attribute of an HTML tag's text, and an image's type from its bytes.
#include <optional>
#include <string>
#include <string_view>

namespace qel::atalhos {

// The value of attribute `nome` (lower case) in the text of one tag: the name matches in any letter case, only at
// the start or after a blank (space, tab, LF, FF, CR), and only followed at once by "="; a quoted value runs to the
// same quote (none without it), an unquoted one to a blank, ">" or the end. "=" with nothing after gives none;
// an empty value gives "". The value keeps its case.
[[nodiscard]] std::optional<std::string> atalhos_ler_link(std::string_view tag, std::string_view nome);

// "image/png", "image/x-icon", "image/jpeg", "image/gif", "image/webp" by signature, or "image/svg+xml" when the
// first 400 bytes (as UTF-8, lower-cased) contain "<svg"; none otherwise.
[[nodiscard]] std::optional<std::string> icone_tipo_mime(std::string_view bytes);

}  // namespace qel::atalhos
