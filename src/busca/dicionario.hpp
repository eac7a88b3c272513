#pragma once
// The meaning of a word: the dictionary card read from the Portuguese Wiktionary's wikitext, and the single
// definition-site result read from the word's page on the online dictionary Dicio. Both never fail: every
// problem is an absent card or an empty list.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "busca/resultado.hpp"

namespace base {
class Enderecos;
}

namespace qel::busca {

struct Definicoes {
    std::string classe;                   // the cleaned class header ("Substantivo")
    std::vector<std::string> definicoes;  // cleaned, in page order, one to four

    bool operator==(const Definicoes&) const = default;
};

struct Verbete {
    std::string palavra;
    std::vector<Definicoes> classes;
    std::string url;
};

// {"palavra","classes":[{"classe","definicoes"}],"url"} in this order.
[[nodiscard]] nlohmann::ordered_json verbete_para_json(const Verbete& verbete);

// The word classes of the Portuguese section of a page's wikitext, in page order, each with its first four
// definitions (examples "#:" and quotations "#*" are not definitions); classes left without a definition are
// dropped.
[[nodiscard]] std::vector<Definicoes> busca_classes_do_wikitexto(std::string_view wikitexto);

// The cross-reference of a card whose first class holds one definition of the form "ver X" (accents and case
// folded for the test) with X a single word: X as written, trimmed.
[[nodiscard]] std::optional<std::string> busca_remissao(const std::vector<Definicoes>& classes);

// The meaning paragraph of a Dicio word page as plain text, cut before "Etimologia" and trimmed; nothing when the
// page has no meaning paragraph.
[[nodiscard]] std::optional<std::string> busca_significado_dicio(std::string_view html);

// Blocking: call them from an async command body.
[[nodiscard]] std::optional<Verbete> fonte_dicionario(const base::Enderecos& enderecos, std::string_view palavra);
[[nodiscard]] std::vector<ResultadoBusca> fonte_sites_definicao(const base::Enderecos& enderecos, std::string_view assunto);

}  // namespace qel::busca
