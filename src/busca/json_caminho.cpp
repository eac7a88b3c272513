#include "busca/json_caminho.hpp"

#include <limits>

namespace qel::busca {

using Json = nlohmann::ordered_json;

const Json* json_membro(const Json* objeto, std::string_view chave) {
  if (!objeto || !objeto->is_object()) return nullptr;
  const auto it = objeto->find(chave);
  return it == objeto->end() ? nullptr : &*it;
}

const Json* json_caminho(const Json* objeto, std::initializer_list<std::string_view> chaves) {
  for (std::string_view chave : chaves) {
    objeto = json_membro(objeto, chave);
    if (!objeto) return nullptr;
  }
  return objeto;
}

std::string json_texto_ou_vazio(const Json* objeto, std::string_view chave) {
  const Json* v = json_membro(objeto, chave);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<std::int64_t> json_inteiro(const Json* valor) {
  if (!valor) return std::nullopt;
  // The parser keeps the written form's kind: "3.0" and "3e0" are floats, so they never reach these branches.
  if (valor->is_number_unsigned()) {
    const auto n = valor->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (valor->is_number_integer()) return valor->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace qel::busca
