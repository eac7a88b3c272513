#pragma once
// Reading members out of outside services' JSON answers, where any member may be missing or of another type.
// Every reader answers "absent" rather than failing, so a source can treat a wrong type like a missing member.
// Include from .cpp files only (it brings nlohmann-json).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::busca {

// The member `chave` of an object; null when `objeto` is not an object or has no such member.
[[nodiscard]] const nlohmann::ordered_json* json_membro(const nlohmann::ordered_json* objeto, std::string_view chave);
// A key path such as query › search: the member of the member...; null as soon as one step is missing.
[[nodiscard]] const nlohmann::ordered_json* json_caminho(const nlohmann::ordered_json* objeto,
                                                         std::initializer_list<std::string_view> chaves);
// The values of an object's members in ascending order of their keys compared as texts (so "123" before "45");
// empty when it is not an object.
[[nodiscard]] std::vector<const nlohmann::ordered_json*> json_valores_por_chave(const nlohmann::ordered_json* objeto);
// The member as text; nothing when it is missing or not a JSON text (an empty text is still one).
[[nodiscard]] std::optional<std::string> json_texto(const nlohmann::ordered_json* objeto, std::string_view chave);
// The member as text, or empty text when it is missing or not a JSON text.
[[nodiscard]] std::string json_texto_ou_vazio(const nlohmann::ordered_json* objeto, std::string_view chave);
// A JSON integer as a signed 64-bit value: a number written with a fraction or an exponent, or one beyond the
// signed 64-bit range, is not one.
[[nodiscard]] std::optional<std::int64_t> json_inteiro(const nlohmann::ordered_json* valor);

}  // namespace qel::busca
