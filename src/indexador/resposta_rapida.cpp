/*
 * Answers a search term with one record per site: up to five front pages are fetched in parallel
 * on the blocking pool, while the calling thread waits until all have reported or the deadline
 * timer fires. Fetches, timer and caller meet in one shared Espera, whose lock decides whether a
 * page arrived in time. The collected slots are then turned into records on the calling thread, in
 * site order, and repeated domains are merged last. Pages are offered to the index after the wait,
 * so the deadline does not bound that part.
 */
#include "indexador/resposta_rapida.hpp"

#include "base/http.hpp"
#include "base/runtime.hpp"
#include "base/texto.hpp"
#include "crawler/crawler.hpp"
#include "crawler/pagina.hpp"
#include "indexador/pagina_texto.hpp"

#include <condition_variable>
#include <mutex>

namespace qel::indexador {

namespace {

std::string sem_www(std::string_view s) {
    while (s.starts_with("www.")) s.remove_prefix(4);
    return std::string(s);
}

// "exemplo.com.br" → "Exemplo": the first label with its first character upper-cased.
std::string nome_do_site(std::string_view site) {
    const std::string_view rotulo = site.substr(0, site.find('.'));
    // One character, not one byte, so an accented first letter such as the "á" of "água" is
    // upper-cased whole.
    const std::string_view primeiro = base::texto::primeiros_caracteres(rotulo, 1);
    return base::texto::maiusculas(primeiro) + std::string(rotulo.substr(primeiro.size()));
}

// What the fetches and the waiting command share; the fetches still running when the wait ends keep it alive.
struct Espera {
    // Guards slots, faltam and prazo; cancelado is atomic, so a fetch can read it without the
    // lock.
    std::mutex trava;
    std::condition_variable mudou;
    std::vector<std::optional<PaginaBaixada>> slots;
    std::size_t faltam = 0;
    bool prazo = false;
    std::shared_ptr<std::atomic<bool>> cancelado = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

std::optional<PaginaBaixada> crawler_tarefa_baixar(const std::string& url, std::shared_ptr<const std::atomic<bool>> cancelado) {
    base::PedidoHttp pedido;
    pedido.url = url;
    pedido.agente_usuario = std::string(kAgenteDesktop);
    pedido.cabecalhos = {{"Accept-Language", std::string(kIdiomasAceitos)}};
    pedido.tempo_total = kTempoBaixarSite;
    pedido.tempo_conexao = kTempoBaixarSite;
    pedido.max_bytes_corpo = crawler::kMaxBytesPagina;
    pedido.corpo_em_erro = base::CorpoEmErro::descartar;
    // The sites come from the user's words and may redirect anywhere: outside hosts only.
    pedido.guarda = base::GuardaInterna::recusar_internos;
    pedido.cancelado = std::move(cancelado);
    const auto resposta = base::http_executar(pedido);
    if (!resposta || !resposta->sucesso()) return std::nullopt;
    return PaginaBaixada{resposta->url_final, base::http_texto(*resposta, base::SemCharset::utf8)};
}

std::vector<busca::ResultadoBusca> crawler_extrair_pagina(const std::vector<std::string>& sites, const std::vector<std::optional<PaginaBaixada>>& slots,
                                                         Indexador& indexador, const std::filesystem::path& pasta_dados) {
    std::vector<busca::ResultadoBusca> registros;
    for (std::size_t k = 0; k < sites.size(); ++k) {
        const std::string& site = sites[k];
        // A slots list shorter than sites reads as empty slots; the reference keeps the
        // conditional's temporary alive through the iteration.
        const std::optional<PaginaBaixada>& slot = k < slots.size() ? slots[k] : std::nullopt;
        if (!slot) {
            registros.push_back({"https://" + site, nome_do_site(site), "", sem_www(site)});
            continue;
        }
        // A page the index could not write still answers, as a plain record (the failure is kept for the
        // index panel by crawler_pagina_texto).
        if (auto r = crawler_pagina_texto(indexador, pasta_dados, slot->url, slot->html); r && *r) {
            registros.push_back(std::move(**r));
            continue;
        }
        // Reached when the index gave no result, be it for lack of visible text, a refusal or a
        // failed write. An empty title falls back to the site name, so the record still has
        // something to show.
        std::string titulo = crawler::crawler_titulo(slot->html);
        if (titulo.empty()) titulo = site;
        registros.push_back({slot->url, std::move(titulo), crawler::crawler_descricao(slot->html), sem_www(site)});
    }
    return registros;
}

std::vector<busca::ResultadoBusca> indexador_sem_dominios_repetidos(std::vector<busca::ResultadoBusca> registros) {
    std::vector<busca::ResultadoBusca> mantidos;
    for (busca::ResultadoBusca& r : registros) {
        const std::string chave = sem_www(r.dominio);
        auto igual = std::find_if(mantidos.begin(), mantidos.end(), [&](const busca::ResultadoBusca& m) { return sem_www(m.dominio) == chave; });
        if (igual == mantidos.end())
            mantidos.push_back(std::move(r));
        else if (igual->resumo.empty() && !r.resumo.empty())
            *igual = std::move(r);
    }
    return mantidos;
}

std::vector<busca::ResultadoBusca> indexador_resposta_rapida(Indexador& indexador, const std::filesystem::path& pasta_dados, std::string_view termo,
                                                            const AmbienteResposta& ambiente) {
    std::vector<std::string> sites = ambiente.sites_por_nome(termo, kMaxSitesResposta);
    if (sites.size() > kMaxSitesResposta) sites.resize(kMaxSitesResposta);
    if (sites.empty()) {
        if (auto oficial = ambiente.site_oficial(termo)) sites.push_back(crawler::crawler_formas_url(*oficial));
    }
    if (sites.empty()) return {};

    auto espera = std::make_shared<Espera>();
    espera->slots.resize(sites.size());
    // Set before the first task starts, since a quick fetch counts down at once.
    espera->faltam = sites.size();
    for (std::size_t k = 0; k < sites.size(); ++k) {
        ambiente.runtime.bloqueante([espera, k, url = "https://" + sites[k], baixar = ambiente.baixar] {
            std::optional<PaginaBaixada> pagina;
            // An exception must not skip the countdown below, or the caller would wait out the
            // whole deadline.
            try {
                pagina = baixar(url, espera->cancelado);
            } catch (...) {
                // A fetch that failed this way leaves its slot empty.
            }
            std::lock_guard t(espera->trava);
            if (!espera->prazo) espera->slots[k] = std::move(pagina);
            --espera->faltam;
            espera->mudou.notify_all();
        });
    }
    base::Temporizador temporizador = ambiente.relogio.depois(kEsperaResposta, [espera] {
        std::lock_guard t(espera->trava);
        espera->prazo = true;
        espera->mudou.notify_all();
    });
    std::vector<std::optional<PaginaBaixada>> slots;
    {
        std::unique_lock t(espera->trava);
        espera->mudou.wait(t, [&] { return espera->faltam == 0 || espera->prazo; });
        // From here on a late fetch no longer fills its slot.
        espera->prazo = true;
        // Moving leaves the shared vector unfit for indexing; with prazo set under the same lock,
        // a late fetch skips its write to slots[k].
        slots = std::move(espera->slots);
    }
    temporizador.cancelar();
    // Tells fetches still running to give up; their tasks hold espera themselves, so they may
    // outlive this call.
    espera->cancelado->store(true);
    return indexador_sem_dominios_repetidos(crawler_extrair_pagina(sites, slots, indexador, pasta_dados));
}

}  // namespace qel::indexador
