#pragma once
// Reading one page of a web site to decide whether the site answers a subject: the page-check client and fetch,
// the checks a fetched page must pass to become a search result, and the sites the local language model proposes.
// Every address here comes from outside (a model, a guess, a service), so every fetch runs with the internal-address
// guard on. Nothing fails and nothing is logged: a page that does not pass is simply left out.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "busca/resultado.hpp"

namespace base {
class Enderecos;
}

namespace qel::busca {

class PoolRede;

// Settings of the client one call shares with its page checks (held by reference count until the last check ends).
struct ClientePaginas {
    std::string agente_usuario;
    std::chrono::milliseconds tempo_total;
    std::string idioma;  // Accept-Language
};
[[nodiscard]] std::shared_ptr<const ClientePaginas> busca_cliente_paginas();

struct PaginaEncontrada {
    std::string url_final;  // after redirects
    std::string titulo;     // never empty
    std::string descricao;  // may be empty
};

// GET with the client: a 2xx answer whose page has a title, or nothing. Blocking.
[[nodiscard]] std::optional<PaginaEncontrada> busca_obter_pagina(const std::string& url, const ClientePaginas& cliente);

// Page checks of one call, all started at once on the page pool; results are taken in the order they end.
class GrupoPaginas {
public:
    GrupoPaginas(PoolRede& pool, std::shared_ptr<const ClientePaginas> cliente);
    // Starts `busca_obter_pagina` of the address as a task of its own.
    void busca_verificar_pagina(std::string url);
    // The result of the next check to end (nothing inside when it found no page); nothing once every check started
    // has been taken.
    [[nodiscard]] std::optional<std::optional<PaginaEncontrada>> proximo();

    struct Compartilhado;

private:
    PoolRede& m_pool;
    std::shared_ptr<const ClientePaginas> m_cliente;
    std::shared_ptr<Compartilhado> m_compartilhado;
    std::size_t m_iniciadas = 0;
    std::size_t m_tomadas = 0;
};

// The page's domain: the host of its final address without leading "www."; empty when it has none.
[[nodiscard]] std::string busca_dominio_da_pagina(std::string_view url_final);
// Titles of parked domains, registrars' placeholders and default server pages.
[[nodiscard]] bool busca_titulo_de_site_parado(const base::Enderecos& enderecos, std::string_view titulo);
// Whether the title answers the subject: the relevance `nota` when the subject names no kind of place; otherwise
// the subject's other words found in the title (all of one or two, all but one of three or more) and a clue of the
// kind in it.
[[nodiscard]] bool busca_pagina_combina(std::string_view assunto, std::string_view titulo, float nota);

// The first acceptance steps of a found page (a domain, an address that is not adult, a title that is not a
// placeholder): the page's domain, or nothing.
[[nodiscard]] std::optional<std::string> busca_pagina_aceitavel(const base::Enderecos& enderecos, const PaginaEncontrada& pagina);
// The relevance of a page: of its title, a blank and its domain to the subject.
[[nodiscard]] float busca_nota_da_pagina(std::string_view assunto, const PaginaEncontrada& pagina, std::string_view dominio);

// The proposed domains (the first three entries only) checked at once; the pages that pass, in arrival order, one
// per domain. Blocking.
[[nodiscard]] std::vector<ResultadoBusca> fonte_sites_da_ia(const base::Enderecos& enderecos,
                                                            const std::vector<std::string>& dominios, std::string_view assunto,
                                                            PoolRede& pool);

}  // namespace qel::busca
