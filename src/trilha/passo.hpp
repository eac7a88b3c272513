#pragma once
// The step constructor and the source records every step builder of the trails shares.

#include <string>
#include <string_view>
#include <vector>

#include "trilha/data.hpp"
#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

inline constexpr std::string_view kFonteWikipedia = "Wikipédia";
inline constexpr std::string_view kFonteWikidata = "Wikidata";
inline constexpr std::string_view kFonteCommons = "Wikimedia Commons";

// A step with its date texts, ordering value and year taken from the date record; no photo, section or items, and
// an empty `termo`. Callers change fields afterwards as they need.
[[nodiscard]] Passo trilha_atribuir(std::string chave, const DataTrilha& data, std::string_view rotulo, std::string_view titulo,
                                    std::string_view resumo, std::vector<FonteTrilha> fontes);

// One Wikipedia source for the article page given.
[[nodiscard]] std::vector<FonteTrilha> trilha_fonte_wikipedia(std::string_view url_artigo);
// Appends the Wikipedia source unless the step already has a source named "Wikipédia".
void trilha_adicionar_fonte_wikipedia(Passo& passo, std::string_view url_artigo);
// The Wikidata entity page of an item: the `wikidata` address, "/wiki/" and the id.
[[nodiscard]] FonteTrilha trilha_fonte_wikidata_item(const base::Enderecos& enderecos, std::string_view id);
[[nodiscard]] std::vector<FonteTrilha> trilha_fonte_wikidata(const base::Enderecos& enderecos, std::string_view id);

}  // namespace qel::trilha
