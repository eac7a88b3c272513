/*
 * Steps through a parsed JSON document by pointer, with null standing for "absent". json_membro is
 * the step the path and text readers build on; as it accepts null and answers null, calls can be
 * nested without checks in between. The pointers handed out reach into the caller's document and
 * are good only while it lives unchanged, whereas texts and integers are copies.
 */
#include "busca/json_caminho.hpp"

#include <algorithm>
#include <limits>
#include <utility>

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

std::vector<const Json*> json_valores_por_chave(const Json* objeto) {
    if (!objeto || !objeto->is_object()) return {};
    // The keys are views into the document, which isn't changed while they are sorted.
    std::vector<std::pair<std::string_view, const Json*>> membros;
    for (auto it = objeto->begin(); it != objeto->end(); ++it) membros.emplace_back(it.key(), &it.value());
    // ordered_json keeps the members as they arrived, so without this the result would follow the
    // sender's order.
    std::sort(membros.begin(), membros.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const Json*> valores;
    valores.reserve(membros.size());
    for (const auto& m : membros) valores.push_back(m.second);
    return valores;
}

std::optional<std::string> json_texto(const Json* objeto, std::string_view chave) {
    const Json* v = json_membro(objeto, chave);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::string json_texto_ou_vazio(const Json* objeto, std::string_view chave) {
    return json_texto(objeto, chave).value_or(std::string());
}

std::optional<std::int64_t> json_inteiro(const Json* valor) {
    if (!valor) return std::nullopt;
    // The parser keeps the written form's kind: "3.0" and "3e0" are floats, so they never reach these branches.
    if (valor->is_number_unsigned()) {
        // Unsigned is handled first because is_number_integer is true for it too.
        // 9223372036854775808 would turn negative in the cast, so it counts as no integer.
        const auto n = valor->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (valor->is_number_integer()) return valor->get<std::int64_t>();
    return std::nullopt;
}

}  // namespace qel::busca
