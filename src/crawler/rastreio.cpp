/*
 * Crawls one site breadth first, one page for each successful call of passo. An address enters
 * through enfileirar, waits in the frontier, is checked against its origin's robots.txt, and is
 * fetched by buscar, which stores the page and queues its links one level deeper. Requests for
 * pages, redirects and robots.txt share one time stamp, from which esperar_vez works out the
 * pause. Two sets keep the crawl from repeating itself: m_vistos guards the queue, m_buscados the
 * fetches.
 */
#include "crawler/rastreio.hpp"
#include "base/texto.hpp"

#include <algorithm>

#include "base/enderecos.hpp"
#include "base/http.hpp"
#include "base/http_guardado.hpp"
#include "base/runtime.hpp"
#include "crawler/links.hpp"
#include "crawler/saida.hpp"

namespace qel::crawler {
namespace {

// A long pause is slept in slices, so the application's exit is seen within one slice.
constexpr std::chrono::milliseconds kFatiaEspera{100};
constexpr std::string_view kAceitar = "text/html,application/xhtml+xml;q=0.9,*/*;q=0.5";

std::string sem_www(std::string_view host) {
    if (host.starts_with("www.")) host.remove_prefix(4);
    return std::string(host);
}

std::uint16_t porta_padrao(std::string_view esquema) { return esquema == "https" ? 443 : 80; }

std::string origem(const base::UrlResolvida& u) {
    return u.partes.esquema + "://" + u.partes.host + ":" + std::to_string(u.partes.porta);
}

// Only these answers are HTML pages; everything else is reported with an empty text.
bool eh_html(const base::RespostaHttp& r) {
    std::string tipo(r.cabecalho("content-type").value_or(""));
    // Parameters are cut off before comparing: "Text/HTML; charset=utf-8" becomes "text/html". A
    // missing header gives an empty type, which is not HTML.
    tipo = tipo.substr(0, tipo.find(';'));
    tipo.erase(std::remove_if(tipo.begin(), tipo.end(), [](char c) { return c == ' ' || c == '\t'; }), tipo.end());
    tipo = base::texto::minusculas_ascii(tipo);
    return tipo == "text/html" || tipo == "application/xhtml+xml";
}

}  // namespace

Rastreio::Rastreio(std::string_view url, std::uint64_t orcamento, OpcoesCrawl opcoes)
    : m_opcoes(std::move(opcoes)), m_orcamento(static_cast<std::uint32_t>(orcamento & 0xFFFF'FFFFu)) {
    if (m_opcoes.agente_usuario.empty()) m_opcoes.agente_usuario = base::agente_usuario_site(base::Enderecos());
    if (m_opcoes.relogio != nullptr) {
        // The caller's clock is only borrowed and must outlive this object.
        m_relogio = m_opcoes.relogio;
    } else {
        m_relogio_proprio = std::make_unique<base::RelogioReal>(base::runtime());
        m_relogio = m_relogio_proprio.get();
    }
    // The deadline runs from construction, not from the first call of passo.
    m_prazo = m_relogio->agora() + m_opcoes.prazo;
    m_inicio = base::url_resolver("", url);
    if (!m_inicio) return;  // a start address that is not a web address gives no page
    m_host_site = sem_www(m_inicio->partes.host);
    enfileirar(*m_inicio, 0);
}

bool Rastreio::mesmo_site(const base::UrlResolvida& u) const {
    if (!m_inicio) return false;
    if (u.partes.esquema != "http" && u.partes.esquema != "https") return false;
    if (sem_www(u.partes.host) != m_host_site) return false;
    // With a start at http on port 8080, port 8080 is accepted under either scheme, and so are
    // http on 80 and https on 443.
    return u.partes.porta == m_inicio->partes.porta || u.partes.porta == porta_padrao(u.partes.esquema);
}

bool Rastreio::parado() const {
    if (crawler_saida_sinalizada() || (m_opcoes.parar != nullptr && m_opcoes.parar->load())) return true;
    return m_relogio->agora() >= m_prazo;
}

bool Rastreio::acabou() const { return m_buscadas >= m_orcamento || m_fronteira.empty() || parado(); }

void Rastreio::enfileirar(base::UrlResolvida url, std::uint32_t profundidade) {
    // The limits come before the insertion into m_vistos, so an address turned away by a full
    // frontier is not marked as seen and can be queued if a later page links to it.
    if (url.texto.size() > kMaxBytesUrl || m_vistos.size() >= kMaxEnderecosVistos) return;
    if (m_fronteira.size() >= kMaxFronteira) return;
    if (!m_vistos.insert(url.texto).second) return;
    m_fronteira.push_back(Item{std::move(url), profundidade});
}

// Returns at once before the first request. After that m_inicio is known to hold a value, since
// nothing is fetched without a valid start.
void Rastreio::esperar_vez() {
    if (!m_ultimo_pedido) return;
    std::chrono::milliseconds atraso = m_opcoes.atraso;
    // Looks the rules up without fetching them: robots_de calls this method before its entry
    // exists, so calling it back from here would recurse. The start origin's delay applies to the
    // whole crawl.
    if (const auto r = m_robots.find(origem(*m_inicio)); r != m_robots.end() && r->second.atraso()) {
        // robots.txt can lengthen the configured pause but not shorten it. With a pause of 1 s and
        // a cap of 10 s, a delay of 30 s gives 10 s and one of 0.5 s gives 1 s.
        atraso = std::max(atraso, std::min(*r->second.atraso(), m_opcoes.max_atraso_robots));
    }
    const base::Instante vez = *m_ultimo_pedido + atraso;
    while (true) {
        const base::Instante agora = m_relogio->agora();
        if (agora >= vez || parado()) break;
        m_relogio->dormir(std::min<base::Duracao>(vez - agora, kFatiaEspera));
    }
}

// May wait and use the network on the first call for an origin; later calls answer from m_robots.
// The reference stays valid while other origins are added, because std::map does not move its
// elements.
const Robots& Rastreio::robots_de(const base::UrlResolvida& u) {
    const std::string chave = origem(u);
    if (const auto r = m_robots.find(chave); r != m_robots.end()) return r->second;
    esperar_vez();
    base::PedidoHttp pedido;
    pedido.url = base::url_resolver(u.texto, "/robots.txt").value().texto;
    pedido.agente_usuario = m_opcoes.agente_usuario;
    pedido.tempo_total = m_opcoes.tempo_por_pedido;
    pedido.tempo_conexao = m_opcoes.tempo_por_pedido;
    pedido.max_bytes_corpo = kMaxBytesRobots;
    pedido.corpo_grande = base::CorpoGrande::truncar;
    pedido.corpo_em_erro = base::CorpoEmErro::descartar;
    // robots.txt may redirect anywhere on the web (its rules still apply to this origin); the guard is on.
    const auto resposta = base::url_buscar_guardado(
        pedido, [](const base::UrlResolvida&) -> std::expected<void, std::string> { return {}; }, kMaxRedirecionamentos);
    // Taken after the answer, so the pause runs from the end of a slow request, not from its
    // start.
    m_ultimo_pedido = m_relogio->agora();
    Robots robots = Robots::negar_tudo();  // unreachable: nothing may be crawled
    if (resposta) {
        const long s = resposta->resposta.status;
        if (s >= 200 && s <= 299)
            robots = Robots::analisar(resposta->resposta.corpo);
        else if (s >= 400 && s <= 499)
            robots = Robots::permitir_tudo();
        else if (s >= 300 && s <= 399)
            robots = Robots::permitir_tudo();  // a redirect without a usable target
    } else if (resposta.error().http == base::ErroHttp::redirecionamentos_demais) {
        robots = Robots::permitir_tudo();  // past five redirects the file counts as unavailable
    }
    // Failures are stored too: an origin that gave no answer or a 5xx stays denied for the rest of
    // the crawl, with no second try.
    return m_robots.emplace(chave, std::move(robots)).first->second;
}

void Rastreio::buscar(const Item& item) {
    base::PedidoHttp pedido;
    pedido.url = item.url.texto;
    pedido.agente_usuario = m_opcoes.agente_usuario;
    pedido.cabecalhos = {{"Accept", std::string(kAceitar)}};
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(m_prazo - m_relogio->agora());
    // No request gets more than the time left before the deadline. The floor of 1 ms keeps the
    // limit positive when that time is already gone.
    pedido.tempo_total = std::max(std::chrono::milliseconds(1), std::min(m_opcoes.tempo_por_pedido, resta));
    pedido.tempo_conexao = pedido.tempo_total;
    pedido.max_bytes_corpo = kMaxBytesPagina;
    pedido.corpo_em_erro = base::CorpoEmErro::descartar;
    // Marked before the request, so a redirect back to the same address is refused.
    m_buscados.insert(item.url.texto);

    std::string ultimo = item.url.texto;
    // Every hop must stay on the site, be allowed by robots.txt and not be a page this crawl already has.
    const auto aprovar = [&](const base::UrlResolvida& proximo) -> std::expected<void, std::string> {
        if (!mesmo_site(proximo)) return std::unexpected(std::string("fora do site"));
        if (proximo.texto.size() > kMaxBytesUrl) return std::unexpected(std::string("endereço longo demais"));
        if (m_buscados.contains(proximo.texto)) return std::unexpected(std::string("já buscado"));
        // The cheap checks come first because this one may itself fetch a robots.txt and use up
        // time; that is why the pause and the stop check follow it.
        if (!robots_de(proximo).permite(proximo.caminho)) return std::unexpected(std::string("robots.txt"));
        esperar_vez();
        if (parado()) return std::unexpected(std::string("o rastreio acabou"));
        m_ultimo_pedido = m_relogio->agora();
        // Reached only by an approved hop. m_buscados makes passo drop the address if it is
        // already queued, and m_vistos keeps later links from queueing it.
        m_buscados.insert(proximo.texto);
        m_vistos.insert(proximo.texto);
        ultimo = proximo.texto;
        return {};
    };
    m_ultimo_pedido = m_relogio->agora();
    // The budget is charged once per frontier item, whatever the outcome; redirects and robots.txt
    // fetches cost nothing.
    ++m_buscadas;
    const auto resposta = base::url_buscar_guardado(pedido, aprovar, kMaxRedirecionamentos);
    m_ultimo_pedido = m_relogio->agora();

    // Reported under the last approved address, which is also the one its relative links are
    // resolved against.
    PaginaRastreada pagina{ultimo, {}, item.profundidade};
    if (resposta && resposta->resposta.sucesso() && eh_html(resposta->resposta)) {
        pagina.html = base::http_texto(resposta->resposta, base::SemCharset::html);
    }
    // Pages at the greatest depth are still reported, but their links are not read.
    if (!pagina.html.empty() && item.profundidade < kProfundidadeMaxima) {
        for (base::UrlResolvida& link : crawler_extrair_links(pagina.html, pagina.url)) {
            if (mesmo_site(link)) enfileirar(std::move(link), item.profundidade + 1);
        }
    }
    m_paginas.push_back(std::move(pagina));
}

// Skipped items cost no budget, so one call may discard many addresses before it fetches a page.
bool Rastreio::passo() {
    while (!acabou()) {
        Item item = std::move(m_fronteira.front());
        m_fronteira.pop_front();
        // An address can be queued first and then reached through another page's redirect.
        if (m_buscados.contains(item.url.texto)) continue;
        if (!robots_de(item.url).permite(item.url.caminho)) continue;
        esperar_vez();
        if (parado()) return false;  // the pause or the robots.txt fetch may have used the rest of the time
        buscar(item);
        return true;
    }
    return false;
}

}  // namespace qel::crawler
