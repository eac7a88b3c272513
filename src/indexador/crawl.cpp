/*
 * Feeds crawled pages into the index in two ways: a rotation over the seed list and a visit to a
 * few sites chosen for a term. Both fetch through crawler_iniciar and hand pages one by one to
 * crawler_pagina_texto. A site that cannot be crawled is logged and skipped, while a page that
 * cannot be written ends the run. Only the rotation carries state between calls, its position
 * saved in the data folder.
 */
#include "indexador/crawl.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "base/texto.hpp"
#include "indexador/pagina_texto.hpp"
#include "indexador/paginas.hpp"

#include <fmt/core.h>

#include <exception>

namespace qel::indexador {

std::vector<std::string> crawler_sementes(std::string_view texto_lista) {
    std::vector<std::string> sementes;
    std::size_t inicio = 0;
    while (inicio < texto_lista.size()) {
        std::size_t fim = texto_lista.find('\n', inicio);
        // The last line may lack a newline; its end is then the end of the text, and the next
        // start falls past it and ends the loop.
        if (fim == std::string_view::npos) fim = texto_lista.size();
        const std::string_view linha = base::texto::aparar(texto_lista.substr(inicio, fim - inicio));
        if (!linha.empty()) sementes.push_back("https://" + std::string(linha));
        inicio = fim + 1;
    }
    return sementes;
}

crawler::ResultadoCrawl crawler_iniciar(const AmbienteCrawl& ambiente, const std::string& site, std::uint64_t orcamento) {
    // The command already runs on a worker of the blocking pool, which is where the crawl is waited for.
    try {
        return ambiente.crawlear(site, orcamento);
    } catch (const std::exception& e) {
        // An exception becomes ordinary error text, so the loops below treat it as one failed site
        // and go on to the next.
        return std::unexpected(std::string("crawler não terminou: ") + e.what());
    } catch (...) {
        return std::unexpected(std::string("crawler não terminou: exceção desconhecida"));
    }
}

std::expected<std::uint64_t, std::string> indexador_crawlear_agora(Indexador& indexador, const std::filesystem::path& pasta_dados,
                                                                   const std::vector<std::string>& sementes, const AmbienteCrawl& ambiente) {
    const std::size_t n = sementes.size();
    if (n == 0) return 0;
    // The saved position may exceed the list, which may also have changed length. With 10 seeds
    // and 17 saved, the run starts at 7, visits 7, 8, 9 and 0 to 4, and saves 15, so the next
    // starts at 5.
    const std::uint64_t inicio = indexador_progresso_ler(pasta_dados) % n;
    std::uint64_t total = 0;
    std::size_t feitas = 0;
    std::optional<std::string> falha;
    for (; feitas < std::min(kSementesPorRodada, n) && !falha; ++feitas) {
        // Leaving here keeps the count at the seeds already done, so the next run resumes at this
        // one.
        if (ambiente.escondida()) break;
        const std::string& semente = sementes[(inicio + feitas) % n];
        auto paginas = crawler_iniciar(ambiente, semente, kOrcamentoRodada);
        if (!paginas) {
            base::log_nivel(base::NivelLog::aviso, "app_lib", fmt::format("[indexador] falha crawleando {}: {}", semente, paginas.error()));
            // This still advances the count, so a site that keeps failing cannot hold up the
            // rotation.
            continue;
        }
        for (const crawler::PaginaRastreada& p : *paginas) {
            auto r = crawler_pagina_texto(indexador, pasta_dados, p.url, p.html);
            if (!r) {
                falha = std::move(r.error());
                break;
            }
            // An empty result is a page that was not added, which is no failure and is not
            // counted.
            if (*r) ++total;
        }
        if (falha) break;  // this seed is not done: the next run starts at it
    }
    // Not reduced modulo the list again: the next run does it.
    indexador_progresso_salvar(pasta_dados, inicio + feitas);
    // Pages written before the failure are the run's count (the failure stays in the state, told apart); a run
    // that wrote nothing answers the failure.
    if (falha && total == 0) return std::unexpected(std::move(*falha));
    return total;
}

std::string indexador_ao_vivo_json(const std::string& termo, const busca::ResultadoBusca& resultado) {
    base::Json j = base::Json::object();
    j["termo"] = termo;
    j["resultado"] = busca::resultado_para_json(resultado);
    return base::json_texto(j);
}

std::expected<std::uint64_t, std::string> indexador_crawlear_por_termo(Indexador& indexador, const std::filesystem::path& pasta_dados,
                                                                       const std::string& termo, const std::vector<std::string>& sementes,
                                                                       const AmbienteCrawl& ambiente) {
    std::vector<std::string> palavras;
    // Lower-cased to match the lower-cased HTML it is searched in.
    const std::string minusculo = base::texto::minusculas(termo);
    for (const std::string_view p : base::texto::busca_separar_por_espacos(minusculo)) palavras.emplace_back(p);
    if (palavras.empty()) return 0;

    struct Site {
        std::string endereco;
        bool oficial;
    };
    std::vector<Site> sites;
    if (auto oficial = ambiente.site_oficial(termo)) sites.push_back({std::move(*oficial), true});
    // At least 1, or a list shorter than six would yield its first seed repeatedly. With 100 seeds
    // the step is 16 and the picks are 0, 16, 32, 48, 64 and 80; with 4 seeds all four are taken.
    const std::size_t passo = std::max<std::size_t>(sementes.size() / kSitesEspalhados, 1);
    for (std::size_t k = 0; k < kSitesEspalhados && k * passo < sementes.size(); ++k) sites.push_back({sementes[k * passo], false});

    std::uint64_t contagem = 0;
    for (const Site& site : sites) {
        auto paginas = crawler_iniciar(ambiente, site.endereco, kOrcamentoTermo);
        if (!paginas) {
            base::log_nivel(base::NivelLog::aviso, "app_lib::crawler", fmt::format("[indexador] falha baixando {}: {}", site.endereco, paginas.error()));
            continue;
        }
        for (const crawler::PaginaRastreada& p : *paginas) {
            if (!site.oficial) {
                // Markup included: a word in an attribute counts.
                const std::string html = base::texto::minusculas(p.html);
                // One word of the term is enough, and it may lie inside a longer one: "arte" is
                // found in "parte".
                if (std::none_of(palavras.begin(), palavras.end(), [&](const std::string& w) { return html.find(w) != std::string::npos; }))
                    continue;
            }
            auto resultado = crawler_pagina_texto(indexador, pasta_dados, p.url, p.html);
            // Unlike the rotation, this answers the failure even when pages were added before it;
            // their live results have already gone out.
            if (!resultado) return std::unexpected(std::move(resultado.error()));
            if (!*resultado) continue;
            ++contagem;
            ambiente.emitir(indexador_ao_vivo_json(termo, **resultado));
        }
    }
    return contagem;
}

}  // namespace qel::indexador
