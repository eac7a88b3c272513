/*
 * Fetches candidate pages in parallel and decides from address and title whether each one answers
 * a subject. fonte_sites_da_ia cleans the proposed names, starts one pool task per name through
 * GrupoPaginas, then takes the results as they finish and filters them: domain and placeholder
 * tests first, relevance to the subject next, repeated domains last. The tasks and the group meet
 * in Compartilhado, a queue behind a mutex, where each started check puts one entry, empty on
 * failure. That one-to-one count is what lets proximo know when to stop waiting.
 */
#include "busca/paginas.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/texto.hpp"
#include "busca/adulto.hpp"
#include "busca/lugares.hpp"
#include "busca/obter_json.hpp"
#include "busca/pool_rede.hpp"
#include "crawler/pagina.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

constexpr std::string_view kIdioma = "pt-BR,pt;q=0.9";
constexpr long kMaxRedirecionamentos = 10;
constexpr std::size_t kMaxDominiosDaIa = 3;
constexpr float kNotaMinima = 0.5f;

// Folded, lower case. The registry's domain (shown in the titles of its placeholder pages) is a setting.
constexpr std::array<std::string_view, 16> kFrasesDeSiteParado = {
    "domain for sale", "this domain",  "domain is for sale", "dominio a venda",    "este dominio",  "comprar este dominio",
    "parked",          "godaddy",      "hostgator",          "under construction", "em construcao", "coming soon",
    "index of /",      "default page", "welcome to nginx",   "iis windows",
};

std::string sem_www(std::string_view host) {
    while (host.starts_with("www.")) host.remove_prefix(4);
    return std::string(host);
}

}  // namespace

// Owned jointly by the group and its tasks, so it lives until the last of them lets go; `trava`
// guards `prontos`.
struct GrupoPaginas::Compartilhado {
    std::mutex trava;
    std::condition_variable cv;
    std::deque<std::optional<PaginaEncontrada>> prontos;
};

// The limit is read once, here, so a test's replacement counts only if set before the client is
// made.
std::shared_ptr<const ClientePaginas> busca_cliente_paginas() {
    return std::make_shared<const ClientePaginas>(
        ClientePaginas{std::string(kAgenteNavegador), busca_limite_em_vigor(kTempoTotalPagina), std::string(kIdioma)});
}

std::optional<PaginaEncontrada> busca_obter_pagina(const std::string& url, const ClientePaginas& cliente) {
    base::PedidoHttp pedido;
    pedido.url = url;
    pedido.agente_usuario = cliente.agente_usuario;
    pedido.cabecalhos = {{"Accept-Language", cliente.idioma}};
    pedido.tempo_total = cliente.tempo_total;
    pedido.tempo_conexao = cliente.tempo_total;
    pedido.max_redirecionamentos = kMaxRedirecionamentos;
    pedido.max_bytes_corpo = kMaxBytesPagina;
    pedido.corpo_em_erro = base::CorpoEmErro::descartar;
    pedido.guarda = base::GuardaInterna::recusar_internos;
    const auto resposta = base::http_executar(pedido);
    if (!resposta || !resposta->sucesso()) return std::nullopt;
    const std::string html = base::http_texto(*resposta, base::SemCharset::utf8);
    std::string titulo = crawler::crawler_titulo(html);
    if (titulo.empty()) return std::nullopt;
    // The address after redirects is kept, not the one asked for, so the domain and adult tests
    // see where the request ended.
    return PaginaEncontrada{resposta->url_final, std::move(titulo), crawler::crawler_descricao(html)};
}

GrupoPaginas::GrupoPaginas(PoolRede& pool, std::shared_ptr<const ClientePaginas> cliente)
    : m_pool(pool), m_cliente(std::move(cliente)), m_compartilhado(std::make_shared<Compartilhado>()) {}

// The counters are not protected against concurrent callers, so one thread must both start checks
// and take results.
void GrupoPaginas::busca_verificar_pagina(std::string url) {
    ++m_iniciadas;
    // Local copies of the pointers are captured instead of `this`, so a task still running after
    // the group is destroyed touches only memory it co-owns.
    auto c = m_compartilhado;
    auto cliente = m_cliente;
    const bool aceita = m_pool.rodar([c, cliente, url = std::move(url)] {
        std::optional<PaginaEncontrada> pagina;
        // A check that ends abnormally counts as one that found nothing, so the call never waits for it forever.
        try {
            pagina = busca_obter_pagina(url, *cliente);
        } catch (...) {
            pagina.reset();
        }
        {
            std::scoped_lock l(c->trava);
            c->prontos.push_back(std::move(pagina));
        }
        c->cv.notify_one();
    });
    // A refused task will never push its result, so an empty one is pushed for it; without it
    // proximo would wait forever for the missing entry.
    if (!aceita) {
        std::scoped_lock l(m_compartilhado->trava);
        m_compartilhado->prontos.emplace_back();
    }
}

std::optional<std::optional<PaginaEncontrada>> GrupoPaginas::proximo() {
    // With as many taken as started, no push is still to come and the wait below would not end.
    if (m_tomadas == m_iniciadas) return std::nullopt;
    std::unique_lock l(m_compartilhado->trava);
    m_compartilhado->cv.wait(l, [this] { return !m_compartilhado->prontos.empty(); });
    auto pagina = std::move(m_compartilhado->prontos.front());
    m_compartilhado->prontos.pop_front();
    ++m_tomadas;
    return pagina;
}

std::string busca_dominio_da_pagina(std::string_view url_final) {
    const auto pecas = busca_dividir_por_caractere(url_final, U'/');
    return pecas.size() < 3 ? std::string() : sem_www(pecas[2]);
}

bool busca_titulo_de_site_parado(const base::Enderecos& enderecos, std::string_view titulo) {
    const std::string dobrado = busca_sem_acentos(titulo);
    for (std::string_view frase : kFrasesDeSiteParado) {
        if (dobrado.find(frase) != std::string::npos) return true;
    }
    // An empty text is found in any string, so without the emptiness test a missing setting would
    // mark every title as parked.
    const std::string registro = enderecos.endereco(base::Endereco::registro_dominios_br);
    return !registro.empty() && dobrado.find(registro) != std::string::npos;
}

bool busca_pagina_combina(std::string_view assunto, std::string_view titulo, float nota) {
    const auto palavras = busca_sem_palavras_vazias(busca_palavras(assunto));
    const TipoDeLugar* tipo = busca_tipo_da_consulta(palavras);
    if (!tipo) return nota >= kNotaMinima;  // false for a NaN
    // These views point into `palavras`, which must stay unchanged while they are in use.
    std::vector<std::string_view> exigidas;
    for (const std::string& p : palavras) {
        if (!busca_eh_palavra_de_tipo(p)) exigidas.push_back(p);
    }
    // A subject made only of kind words leaves no name to look for, so no title can be tied to it.
    if (exigidas.empty()) return false;
    const std::string dobrado = busca_sem_acentos(titulo);
    if (!busca_chaves_bastam(exigidas, busca_dividir_por_nao_alfanumericos(dobrado))) return false;
    return busca_contem_pista(dobrado, *tipo);
}

std::optional<std::string> busca_pagina_aceitavel(const base::Enderecos& enderecos, const PaginaEncontrada& pagina) {
    std::string dominio = busca_dominio_da_pagina(pagina.url_final);
    if (dominio.empty() || texto_e_adulto(pagina.url_final) || busca_titulo_de_site_parado(enderecos, pagina.titulo)) {
        return std::nullopt;
    }
    return dominio;
}

float busca_nota_da_pagina(std::string_view assunto, const PaginaEncontrada& pagina, std::string_view dominio) {
    return busca_relevancia(assunto, pagina.titulo + " " + std::string(dominio));
}

std::vector<ResultadoBusca> fonte_sites_da_ia(const base::Enderecos& enderecos, const std::vector<std::string>& dominios,
                                              std::string_view assunto, PoolRede& pool) {
    GrupoPaginas grupo(pool, busca_cliente_paginas());
    // The index counts entries, not accepted names, so a malformed one among the first three is
    // not replaced by the fourth.
    for (std::size_t i = 0; i < dominios.size() && i < kMaxDominiosDaIa; ++i) {
        std::string_view nome = aparar(dominios[i]);
        while (nome.starts_with("https://")) nome.remove_prefix(8);
        while (nome.starts_with("http://")) nome.remove_prefix(7);
        while (nome.ends_with('/')) nome.remove_suffix(1);
        if (nome.find('.') == std::string_view::npos || nome.find(' ') != std::string_view::npos) continue;
        grupo.busca_verificar_pagina("https://" + std::string(nome));
    }
    std::vector<ResultadoBusca> aceitos;
    // The outer optional ends the loop; an empty inner one only skips a check that found nothing.
    while (auto resultado = grupo.proximo()) {
        if (!*resultado) continue;
        const PaginaEncontrada& pagina = **resultado;
        auto dominio = busca_pagina_aceitavel(enderecos, pagina);
        if (!dominio) continue;
        if (!busca_pagina_combina(assunto, pagina.titulo, busca_nota_da_pagina(assunto, pagina, *dominio))) continue;
        // Results come in completion order, so when two names lead to one domain the page that
        // arrives first stays, and the choice may vary between calls.
        const bool repetido =
            std::any_of(aceitos.begin(), aceitos.end(), [&](const ResultadoBusca& r) { return r.dominio == *dominio; });
        if (repetido) continue;
        aceitos.push_back({pagina.url_final, pagina.titulo, pagina.descricao, std::move(*dominio)});
    }
    return aceitos;
}

}  // namespace qel::busca
