#pragma once
// The popular-domain list: a ranking of popular web domains built into the program, most popular first, with the
// product's own site in front (position 0). Callers rank hosts by position (a listed host before an unlisted one,
// a lower position first), turn a spoken or typed site name into a domain through `nome`, and feed the crawler
// and the news radar from the stored text.
//
// The stored text is one domain per line, each ending in CR LF. Parsing trims white space, lower-cases (full
// Unicode rules) and removes every leading "www.", and skips lines left empty. The parsed list and the position
// map are each built once, on first use, and never change afterwards; concurrent first callers wait for the one
// that builds.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace base {
class Enderecos;
}

namespace qel {

struct SitePopular {
    std::string dominio;  // normalised
    std::string nome;     // `dominio` up to its first ".", or all of it
};

// Trim, lower-case, then remove every leading "www.": the form of both stored entries and looked-up hosts.
[[nodiscard]] std::string dominio_normalizar(std::string_view texto);

// A list over one stored text. The process-wide one is below; tests build their own from generated texts.
class ListaPopular {
public:
    explicit ListaPopular(std::string texto) : m_texto(std::move(texto)) {}
    ListaPopular(const ListaPopular&) = delete;
    ListaPopular& operator=(const ListaPopular&) = delete;

    [[nodiscard]] std::string_view texto() const noexcept { return m_texto; }
    [[nodiscard]] const std::vector<SitePopular>& lista() const;
    // The host's 0-based position, or none. A host holding a scheme, a port or a path is no domain of the list.
    [[nodiscard]] std::optional<std::size_t> posicao(std::string_view host) const;

private:
    std::string m_texto;
    mutable std::once_flag m_lista_feita, m_mapa_feito;
    mutable std::vector<SitePopular> m_lista;
    // Keys point into m_lista, which never changes once built.
    mutable std::unordered_map<std::string_view, std::size_t> m_mapa;
};

// The stored text: `dominio_produto` as line 0, then the ranking's lines that do not name the same domain.
[[nodiscard]] std::string sites_populares_compor(std::string_view dominio_produto, std::string_view ranking);

// The product site's domain, from its address in `enderecos` (the built-in default when that is no address).
[[nodiscard]] std::string dominio_produto(const base::Enderecos& enderecos);

// The process-wide list over the built-in ranking, built-in data alone: the product's domain in front is the
// built-in one, whatever an application's address table says.
[[nodiscard]] const ListaPopular& lista_popular();
[[nodiscard]] std::string_view sites_populares_texto();
[[nodiscard]] const std::vector<SitePopular>& sites_populares_lista();
[[nodiscard]] std::optional<std::size_t> posicao_site_popular(std::string_view host);

}  // namespace qel
