/*
 * Walks a parsed JSON tree by pointer, passing null along so that calls can be nested and only the
 * final result needs a test. The pointers refer into the caller's tree and own nothing, so the
 * tree must outlive them.
 */
#include "trilha/ler_json.hpp"

#include <nlohmann/json.hpp>

namespace qel::trilha {

using Json = nlohmann::ordered_json;

const Json* trilha_membro(const Json* v, std::string_view chave) {
    if (v == nullptr || !v->is_object()) return nullptr;
    const auto it = v->find(chave);
    return it == v->end() ? nullptr : &*it;
}

const Json* trilha_membro(const Json& v, std::string_view chave) { return trilha_membro(&v, chave); }

const Json* trilha_caminho(const Json* v, std::initializer_list<std::string_view> chaves) {
    // Once a key is absent, v stays null through the remaining ones. An empty key list returns v
    // itself.
    for (std::string_view c : chaves) v = trilha_membro(v, c);
    return v;
}

const Json* trilha_caminho(const Json& v, std::initializer_list<std::string_view> chaves) { return trilha_caminho(&v, chaves); }

const Json* trilha_primeiro(const Json* v) {
    if (v == nullptr || !v->is_array() || v->empty()) return nullptr;
    return &(*v)[0];
}

const Json* trilha_lista(const Json* v) { return v != nullptr && v->is_array() ? v : nullptr; }

const Json* trilha_objeto(const Json* v) { return v != nullptr && v->is_object() ? v : nullptr; }

// The string is copied, so it outlives the tree. An empty string counts as present.
std::optional<std::string> trilha_texto(const Json* v) {
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::string> trilha_texto_em(const Json& v, std::initializer_list<std::string_view> chaves) {
    return trilha_texto(trilha_caminho(v, chaves));
}

std::string trilha_texto_ou_vazio(const Json* v) { return trilha_texto(v).value_or(std::string()); }

}  // namespace qel::trilha
