#pragma once
// The guessed official sites of a subject: domain names made of its words and a fixed list of suffixes, the ones
// that exist in the name system, the most promising pages read and scored against the subject, plus the official
// website Wikidata records for it. At most four sites, best first; never an error.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "busca/resultado.hpp"

namespace base {
class Enderecos;
}

namespace qel::busca {

struct RedeSites;

// In candidate order.
inline constexpr std::array<std::string_view, 29> SUFIXOS_DE_DOMINIO = {
    "com", "org", "net",   "com.br", "br", "io", "co", "edu", "org.br", "edu.br", "gov.br", "app",    "dev", "ai", "info",
    "me",  "tv",  "co.uk", "de",     "fr", "es", "it", "pt",  "ca",     "com.au", "com.ar", "com.mx", "jp",  "in",
};

// The subject's name bases (at most 8) each followed by every suffix, in order.
[[nodiscard]] std::vector<std::string> busca_sites_chutados_candidatos(std::string_view assunto);

// A candidate whose name (or, for .gov.br, .edu.br and .edu names, its "www." form) resolves to at least one
// address outside this machine and its networks.
struct NomeResolvido {
    std::string nome;
    std::size_t indice = 0;
};

// The name checks of every candidate, at most kResolucoesSimultaneas at once, each resolution bounded by the
// network's limit. Blocking; answers in completion order.
[[nodiscard]] std::vector<NomeResolvido> busca_verificar_nomes_chutados(const std::vector<std::string>& candidatos,
                                                                        RedeSites& rede);

// Resolved names in the order their pages are read: popular names first (whether listed, not where), then by
// candidate index.
void busca_ordenar_resolvidos(std::vector<NomeResolvido>& resolvidos);

struct SitePontuado {
    float nota = 0;
    ResultadoBusca resultado;
};
// Best first: by `nota`, ties (NaN included) by the domain's place in the popular list (unlisted last), then
// arrival order.
void busca_ordenar_pontuados(std::vector<SitePontuado>& pontuados);

// The subject's official website according to Wikidata (P856 of one of the first two relevant hits). Blocking.
[[nodiscard]] std::optional<std::string> busca_site_oficial(const base::Enderecos& enderecos, std::string_view assunto);

// Whether a page of domain `dominio` belongs to the official site: the site's host without "www." is the domain
// or ends with "." and it.
[[nodiscard]] bool busca_e_site_oficial(std::string_view site_oficial, std::string_view dominio);

// Blocking.
[[nodiscard]] std::vector<ResultadoBusca> fonte_sites_chutados(const base::Enderecos& enderecos, std::string_view assunto,
                                                               RedeSites& rede);

}  // namespace qel::busca
