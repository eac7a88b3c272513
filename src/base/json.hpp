#pragma once
// JSON in the application: nlohmann's ordered_json (key order is part of several answers and files), behind
// noexcept helpers so no exception leaves a module. Heavy: include it from .cpp files only.
#include "base/json_fwd.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace base {

// The deepest nesting of arrays and objects a text may have. Serialising, copying and comparing a value recurse
// once per level, so a text from a page, a peer or a server nested tens of thousands of levels would exhaust
// the stack long after it was read; nothing we exchange comes near this depth.
inline constexpr std::size_t kJsonMaxNiveis = 512;

// Parses a whole text; trailing text is an error. The error names the byte position (counted from 1) and the
// reason in Portuguese: "JSON inválido na posição 7: texto depois do fim do valor". A text nested deeper than
// `max_niveis` is refused before it is built. A lone UTF-16 surrogate escape (what a string cut through an
// emoji gives) reads as U+FFFD instead of failing the whole text.
[[nodiscard]] std::expected<Json, std::string> json_ler(std::string_view texto, std::size_t max_niveis = kJsonMaxNiveis) noexcept;

// Compact text. Invalid UTF-8 in strings is replaced with U+FFFD instead of throwing.
[[nodiscard]] std::string json_texto(const Json& valor) noexcept;

// Appends `s` as a JSON string in the compact form: the standard escapes (\" \\ \b \f \n \r \t), \u00XX for the
// other control characters, every other character as UTF-8, and U+FFFD for a byte sequence that is not UTF-8.
// For writers of our own files that build the text directly.
void json_anexar_texto(std::string& saida, std::string_view s) noexcept;

// Pretty text with `recuo` spaces, for files people read.
[[nodiscard]] std::string json_texto_bonito(const Json& valor, int recuo = 2) noexcept;

// At most the first `max_bytes` bytes of the compact text, written without serialising the rest (for error
// texts describing a value of any size or depth). `cortado` tells whether anything was left out.
[[nodiscard]] std::string json_prefixo(const Json& valor, std::size_t max_bytes, bool* cortado = nullptr) noexcept;

// The JSON type's name in Portuguese, for error texts ("texto", "número", "objeto"...).
[[nodiscard]] std::string_view json_tipo(const Json& valor) noexcept;

}  // namespace base
