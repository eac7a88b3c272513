#pragma once
// Lenient walking of outside JSON answers: a missing key, an index past the end or a value of another kind reads
// as absent (a null pointer), so a reader never fails on an answer of an unexpected shape. Every trail reader of
// a service answer goes through these.

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qel::trilha {

// The value under `chave` when `v` is an object that has it.
[[nodiscard]] const nlohmann::ordered_json* trilha_membro(const nlohmann::ordered_json* v, std::string_view chave);
[[nodiscard]] const nlohmann::ordered_json* trilha_membro(const nlohmann::ordered_json& v, std::string_view chave);
// The value under each key in turn.
[[nodiscard]] const nlohmann::ordered_json* trilha_caminho(const nlohmann::ordered_json* v,
                                                           std::initializer_list<std::string_view> chaves);
[[nodiscard]] const nlohmann::ordered_json* trilha_caminho(const nlohmann::ordered_json& v,
                                                           std::initializer_list<std::string_view> chaves);
// The first element when `v` is a non-empty array.
[[nodiscard]] const nlohmann::ordered_json* trilha_primeiro(const nlohmann::ordered_json* v);
// `v` itself when it is an array (or an object, for trilha_objeto).
[[nodiscard]] const nlohmann::ordered_json* trilha_lista(const nlohmann::ordered_json* v);
[[nodiscard]] const nlohmann::ordered_json* trilha_objeto(const nlohmann::ordered_json* v);
// The text when `v` is a string.
[[nodiscard]] std::optional<std::string> trilha_texto(const nlohmann::ordered_json* v);
// The text at the path when it is a string, else nothing / else empty.
[[nodiscard]] std::optional<std::string> trilha_texto_em(const nlohmann::ordered_json& v,
                                                         std::initializer_list<std::string_view> chaves);
[[nodiscard]] std::string trilha_texto_ou_vazio(const nlohmann::ordered_json* v);

}  // namespace qel::trilha
