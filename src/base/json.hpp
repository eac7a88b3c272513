#pragma once
// JSON in the application: nlohmann's ordered_json (key order is part of several answers and files), behind
// noexcept helpers so no exception leaves a module. Heavy: include it from .cpp files only.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace base {

using Json = nlohmann::ordered_json;

// Parses a whole text; trailing garbage is an error. The error names the position.
[[nodiscard]] std::expected<Json, std::string> json_ler(std::string_view texto) noexcept;

// Compact text. Invalid UTF-8 in strings is replaced with U+FFFD instead of throwing.
[[nodiscard]] std::string json_texto(const Json& valor) noexcept;

// Pretty text with `recuo` spaces, for files people read.
[[nodiscard]] std::string json_texto_bonito(const Json& valor, int recuo = 2) noexcept;

// The JSON type's name in Portuguese, for error texts ("texto", "número", "objeto"...).
[[nodiscard]] std::string_view json_tipo(const Json& valor) noexcept;

}  // namespace base
