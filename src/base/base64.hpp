#pragma once
// Strict base64 (RFC 4648, standard alphabet, '=' padding required): decoding refuses anything else, including
// whitespace, missing padding and non-zero bits left in the last symbol, so one text has exactly one meaning.
#include <expected>
#include <string>
#include <string_view>

namespace base {

[[nodiscard]] std::string base64_codificar(std::string_view bytes);
[[nodiscard]] std::expected<std::string, std::string> base64_decodificar(std::string_view texto);

}  // namespace base
