#pragma once
// Readers of Wikidata claims as the entity interface returns them: a claim has `rank`, `mainsnak` → `datavalue`
// → `value`, and `qualifiers` (property id → array of snaks). Every reader gives nothing when a level is missing or
// of another type; none fails.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "trilha/data.hpp"

namespace qel::trilha {

// An item id as the services write it: "Q" and decimal digits without a leading zero. Ids read from outside
// answers are pasted into query texts and id lists, so nothing else is ever taken for one.
[[nodiscard]] bool trilha_id_de_item_valido(std::string_view id);

// mainsnak → datavalue → value → id, when it is a valid item id (any other value reads as absent).
[[nodiscard]] std::optional<std::string> trilha_id_da_afirmacao(const nlohmann::ordered_json& afirmacao);
// mainsnak → datavalue → value, read as a time object (data.hpp).
[[nodiscard]] std::optional<DataTrilha> trilha_data_da_afirmacao(const nlohmann::ordered_json& afirmacao);
// The ids of every claim of an array that has one, in order.
[[nodiscard]] std::vector<std::string> trilha_ids_das_afirmacoes(const nlohmann::ordered_json& afirmacoes);
// Inserts the date text of every claim whose date reads.
void trilha_textos_de_data(const nlohmann::ordered_json& afirmacoes, std::set<std::string>& textos);

// True for a claim ranked exactly "deprecated", which no trail uses.
[[nodiscard]] bool trilha_afirmacao_obsoleta(const nlohmann::ordered_json& afirmacao);
// The `value` of the first snak of qualifier `propriedade` (element 0 of qualifiers → P, when that is an array).
[[nodiscard]] const nlohmann::ordered_json* trilha_qualificador(const nlohmann::ordered_json& afirmacao,
                                                                std::string_view propriedade);
// True when the claim's qualifiers hold an array under `propriedade`.
[[nodiscard]] bool trilha_tem_qualificador(const nlohmann::ordered_json& afirmacao, std::string_view propriedade);
// The date of qualifier `propriedade`'s first snak (its value must be a time object).
[[nodiscard]] std::optional<DataTrilha> trilha_data_do_qualificador(const nlohmann::ordered_json& afirmacao,
                                                                    std::string_view propriedade);
// The item id of qualifier `propriedade`'s first snak, when it is a valid item id.
[[nodiscard]] std::optional<std::string> trilha_id_do_qualificador(const nlohmann::ordered_json& afirmacao,
                                                                   std::string_view propriedade);

}  // namespace qel::trilha
