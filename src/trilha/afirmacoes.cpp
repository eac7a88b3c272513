/*
 * Reads item ids, dates and ranks out of Wikidata claims in JSON. The readers walk to a `value`
 * node through trilha_caminho, then pass it to texto_id for an id or trilha_ler_data_wikidata for
 * a date, so main values and qualifiers follow the same rules. They hold no state, and a null
 * pointer or empty optional carries a missing level back to the caller.
 */
#include "trilha/afirmacoes.hpp"

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "trilha/ler_json.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

// Accepts null so that callers can pass a lookup's result straight in. The is_string test must
// precede get_ref, which throws on another type.
std::optional<std::string> texto_id(const Json* valor) {
    if (valor == nullptr) return std::nullopt;
    const Json* id = trilha_membro(*valor, "id");
    if (id == nullptr || !id->is_string() || !trilha_id_de_item_valido(id->get_ref<const std::string&>())) return std::nullopt;
    return id->get<std::string>();
}

}  // namespace

bool trilha_id_de_item_valido(std::string_view id) {
    // The size test comes first because id[1] needs a second character. "Q42" passes; "Q", "Q0"
    // and "Q042" do not.
    if (id.size() < 2 || id.front() != 'Q' || id[1] == '0') return false;
    return std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> trilha_id_da_afirmacao(const Json& afirmacao) {
    return texto_id(trilha_caminho(afirmacao, {"mainsnak", "datavalue", "value"}));
}

std::optional<DataTrilha> trilha_data_da_afirmacao(const Json& afirmacao) {
    const Json* valor = trilha_caminho(afirmacao, {"mainsnak", "datavalue", "value"});
    if (valor == nullptr) return std::nullopt;
    return trilha_ler_data_wikidata(*valor);
}

// Claims without a valid id are skipped, so positions in the result need not match those in the
// array. Duplicates stay, and rank is not looked at: callers filter with
// trilha_afirmacao_obsoleta.
std::vector<std::string> trilha_ids_das_afirmacoes(const Json& afirmacoes) {
    std::vector<std::string> ids;
    if (!afirmacoes.is_array()) return ids;
    for (const Json& a : afirmacoes) {
        if (auto id = trilha_id_da_afirmacao(a)) ids.push_back(std::move(*id));
    }
    return ids;
}

// Adds to what `textos` already holds; being a set, it keeps equal date texts once.
void trilha_textos_de_data(const Json& afirmacoes, std::set<std::string>& textos) {
    if (!afirmacoes.is_array()) return;
    for (const Json& a : afirmacoes) {
        if (auto d = trilha_data_da_afirmacao(a)) textos.insert(std::move(d->quando));
    }
}

bool trilha_afirmacao_obsoleta(const Json& afirmacao) {
    const Json* rank = trilha_membro(afirmacao, "rank");
    // A missing or non-string rank counts as not deprecated.
    return rank != nullptr && rank->is_string() && rank->get_ref<const std::string&>() == "deprecated";
}

const Json* trilha_qualificador(const Json& afirmacao, std::string_view propriedade) {
    const Json* snaks = trilha_caminho(afirmacao, {"qualifiers", propriedade});
    // Indexing a const array past its end is undefined, so an empty one must be turned away before
    // element 0 is read.
    if (snaks == nullptr || !snaks->is_array() || snaks->empty()) return nullptr;
    return trilha_caminho((*snaks)[0], {"datavalue", "value"});
}

// Looser than trilha_qualificador: an empty array, or a first snak without a value, gives true
// here but null there. Presence therefore does not promise a readable value.
bool trilha_tem_qualificador(const Json& afirmacao, std::string_view propriedade) {
    const Json* snaks = trilha_caminho(afirmacao, {"qualifiers", propriedade});
    return snaks != nullptr && snaks->is_array();
}

std::optional<DataTrilha> trilha_data_do_qualificador(const Json& afirmacao, std::string_view propriedade) {
    const Json* valor = trilha_qualificador(afirmacao, propriedade);
    if (valor == nullptr) return std::nullopt;
    return trilha_ler_data_wikidata(*valor);
}

std::optional<std::string> trilha_id_do_qualificador(const Json& afirmacao, std::string_view propriedade) {
    return texto_id(trilha_qualificador(afirmacao, propriedade));
}

}  // namespace qel::trilha
