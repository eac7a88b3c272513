#pragma once
// A person's dated facts from the claims of the person's Wikidata entity: birth and death with their places, the
// clubs, offices, party, employers, schools, memberships, spouses and significant events, and the awards (grouped
// when there are many). Nothing is fetched here: the labels of the items the claims name come in a map.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "trilha/data.hpp"
#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

struct RotuloItem {
    std::string rotulo;  // an empty label counts as missing
    std::string descricao;
};
using MapaRotulos = std::unordered_map<std::string, RotuloItem>;

struct PremioTrilha {
    std::string nome;
    DataTrilha data;
};

inline constexpr std::string_view kNotaFonteIncerta = "A fonte marca esta informação como aproximada ou incerta.";

// The steps, in this order: birth, death, the facts by table row and claim order, then the awards (by year, or by
// decade when there are more than six). Never fails: a claim without what a step needs gives no step.
[[nodiscard]] std::vector<Passo> trilha_fatos_wikidata(const base::Enderecos& enderecos, std::string_view id,
                                                       const nlohmann::ordered_json& afirmacoes, const MapaRotulos& rotulos);

}  // namespace qel::trilha
