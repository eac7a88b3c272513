/*
 * Guesses which websites belong to a subject and returns up to four of them, best first. The
 * subject's words are joined into name bases, each base is paired with each suffix, and the
 * resulting names are resolved concurrently. Those that resolve are ordered, since only the first
 * 14 have their https page requested, and the official address found through Wikidata joins the
 * same page group. Pages are scored as they arrive, reduced to one per domain and sorted. Resolver
 * tasks report through a shared, mutex-guarded queue, while the rest of the check state belongs to
 * the calling thread.
 */
#include "busca/sites_chutados.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>

#include "base/endereco_interno.hpp"
#include "base/enderecos.hpp"
#include "base/texto.hpp"
#include "busca/json_caminho.hpp"
#include "busca/lugares.hpp"
#include "busca/musica.hpp"
#include "busca/obter_json.hpp"
#include "busca/paginas.hpp"
#include "busca/rede_sites.hpp"
#include "crawler/pagina.hpp"
#include "lib/sites_populares.hpp"

namespace qel::busca {

using namespace base::texto;
namespace {

using Json = nlohmann::ordered_json;
using Relogio = std::chrono::steady_clock;

constexpr std::size_t kMaxBases = 8;
constexpr std::size_t kMinBytesBase = 3;
constexpr std::size_t kMaxBytesBase = 40;
// Limits the guessed pages only; the official site is added on top, so up to 15 pages are
// requested.
constexpr std::size_t kMaxPaginasChutadas = 14;
constexpr std::size_t kMaxSites = 4;
constexpr std::size_t kEntradasWikidata = 2;
constexpr float kRelevanciaRotulo = 0.5f;
constexpr float kNotaOficial = 2.0f;
constexpr std::string_view kPropriedadeSiteOficial = "P856";

// A word with any other byte, such as a hyphen or a UTF-8 accent, is rejected whole rather than
// stripped.
bool so_ascii_alfanumerico(std::string_view p) {
    return !p.empty() && std::all_of(p.begin(), p.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Names of public and teaching bodies are often published only under "www.".
std::vector<std::string> nomes_a_tentar(const std::string& nome) {
    if (nome.ends_with(".gov.br") || nome.ends_with(".edu.br") || nome.ends_with(".edu")) return {nome, "www." + nome};
    return {nome};
}

// A name counts only when it reaches the web: one resolving to loopback or a private network would be refused by
// the page check's guard anyway, and is never a site of the subject.
bool algum_externo(const std::vector<std::string>& enderecos) {
    return std::any_of(enderecos.begin(), enderecos.end(), [](const std::string& e) { return !base::ip_interno(e); });
}

// One name check in flight: which candidate, which of its names, and until when its resolution may take.
struct EmCurso {
    // Index into the candidate list, handed on as NomeResolvido::indice so that the order can be
    // restored later.
    std::size_t candidato;
    std::vector<std::string> nomes;
    std::size_t tentativa = 0;
    std::uint64_t geracao = 0;  // tells a late answer of an abandoned resolution from the current one
    Relogio::time_point prazo;
};

// Held by shared_ptr in each resolver task, because a task that outlives its deadline may still
// write here after the check has returned.
struct Respostas {
    std::mutex trava;
    std::condition_variable cv;
    std::deque<std::pair<std::uint64_t, bool>> chegadas;  // (generation, resolved)
};

}  // namespace

// Bases are added from most to least specific, and that order becomes the candidate index used for
// ranking. If the words are banco, azul and sul, with only banco a type word, the bases are
// bancoazulsul, azulsul, bancoazul, azul, bas and azul-sul; the last pair, azulsul again, is
// dropped as a duplicate. Six bases with 29 suffixes give 174 candidates.
std::vector<std::string> busca_sites_chutados_candidatos(std::string_view assunto) {
    std::vector<std::string> chaves;
    for (std::string& p : busca_sem_palavras_vazias(busca_palavras(assunto))) {
        if (so_ascii_alfanumerico(p)) chaves.push_back(std::move(p));
    }
    // Without a usable word there are no candidates, and the name check then returns at once.
    if (chaves.empty()) return {};
    std::vector<std::string> livres;
    for (const std::string& p : chaves) {
        if (!busca_eh_palavra_de_tipo(p)) livres.push_back(p);
    }

    std::vector<std::string> bases;
    auto adicionar = [&bases](std::string base) {
        if (base.size() < kMinBytesBase || base.size() > kMaxBytesBase) return;
        if (std::find(bases.begin(), bases.end(), base) == bases.end()) bases.push_back(std::move(base));
    };
    adicionar(juntar(chaves, ""));
    if (!livres.empty()) adicionar(juntar(livres, ""));
    // With just two words both pairs would equal the full join, so they are tried from three words
    // up.
    if (chaves.size() > 2) {
        adicionar(chaves[0] + chaves[1]);
        adicionar(chaves[chaves.size() - 2] + chaves.back());
    }
    if (livres.size() >= 2) {
        adicionar(livres.front());
        std::string iniciais;
        // Initials come from all the words, type words included. Two words give only two letters,
        // which the minimum of three bytes rejects.
        for (const std::string& k : chaves) iniciais += k.front();
        adicionar(std::move(iniciais));
        adicionar(juntar(livres, "-"));
    } else if (chaves.size() >= 2) {
        adicionar(juntar(chaves, "-"));
    }
    if (bases.size() > kMaxBases) bases.resize(kMaxBases);

    std::vector<std::string> candidatos;
    candidatos.reserve(bases.size() * SUFIXOS_DE_DOMINIO.size());
    for (const std::string& base : bases) {
        for (std::string_view sufixo : SUFIXOS_DE_DOMINIO) candidatos.push_back(base + "." + std::string(sufixo));
    }
    return candidatos;
}

std::vector<NomeResolvido> busca_verificar_nomes_chutados(const std::vector<std::string>& candidatos, RedeSites& rede) {
    // The checks are driven from this thread: resolutions go to the resolver pool with a deadline each, and a check
    // holds its place among the kResolucoesSimultaneas through both of its names. A resolution that outlives its
    // deadline keeps its pool thread until the system gives up, but its answer is ignored.
    auto respostas = std::make_shared<Respostas>();
    auto resolvedor = rede.resolvedor;
    std::vector<EmCurso> em_curso;
    std::vector<NomeResolvido> resolvidos;
    std::uint64_t proxima_geracao = 1;
    std::size_t proximo = 0;

    auto disparar = [&](EmCurso& c) {
        c.geracao = proxima_geracao++;
        c.prazo = Relogio::now() + rede.limite_resolucao;
        // The captures are by value because the task may still be running when this function's
        // locals are gone.
        const bool aceito = rede.resolucoes.rodar([respostas, resolvedor, nome = c.nomes[c.tentativa], g = c.geracao] {
            bool ok = false;
            try {
                ok = algum_externo(resolvedor->resolver(nome));
            } catch (...) {
                ok = false;
            }
            {
                std::scoped_lock l(respostas->trava);
                respostas->chegadas.emplace_back(g, ok);
            }
            respostas->cv.notify_one();
        });
        // A refused task will not report, so its failure is queued here and the check moves on
        // without waiting for the deadline.
        if (!aceito) {
            std::scoped_lock l(respostas->trava);
            respostas->chegadas.emplace_back(c.geracao, false);
        }
    };
    // The next name of a check, or its end; true when the check is over.
    auto seguir = [&](EmCurso& c, bool resolveu) {
        if (resolveu) {
            resolvidos.push_back({c.nomes[c.tentativa], c.candidato});
            return true;
        }
        if (++c.tentativa >= c.nomes.size()) return true;
        disparar(c);
        return false;
    };

    while (proximo < candidatos.size() || !em_curso.empty()) {
        // Tops up the free places first, so the wait below has at least one check and its deadline
        // to go by.
        while (proximo < candidatos.size() && em_curso.size() < kResolucoesSimultaneas) {
            em_curso.push_back({proximo, nomes_a_tentar(candidatos[proximo]), 0, 0, {}});
            ++proximo;
            disparar(em_curso.back());
        }
        std::deque<std::pair<std::uint64_t, bool>> chegadas;
        {
            std::unique_lock l(respostas->trava);
            Relogio::time_point prazo = Relogio::time_point::max();
            for (const EmCurso& c : em_curso) prazo = std::min(prazo, c.prazo);
            // Sleeps until an answer arrives or the earliest deadline passes. The predicate also
            // catches answers queued before the wait began, for which no notification will come.
            respostas->cv.wait_until(l, prazo, [&] { return !respostas->chegadas.empty(); });
            // Taking the whole queue lets the answers be handled unlocked, which seguir needs
            // because it may call disparar.
            chegadas.swap(respostas->chegadas);
        }
        const auto agora = Relogio::now();
        for (auto it = em_curso.begin(); it != em_curso.end();) {
            std::optional<bool> desfecho;
            // Answers whose generation matches no current check belong to abandoned resolutions
            // and are dropped.
            for (const auto& [g, ok] : chegadas) {
                if (g == it->geracao) desfecho = ok;
            }
            // An answer already received wins over an expired deadline.
            if (!desfecho && agora >= it->prazo) desfecho = false;
            if (desfecho && seguir(*it, *desfecho)) {
                it = em_curso.erase(it);
            } else {
                ++it;
            }
        }
    }
    return resolvidos;
}

// Names arrive in completion order, so they are first put back in candidate order; the stable
// second sort then lifts popular names without disturbing that order within either group.
void busca_ordenar_resolvidos(std::vector<NomeResolvido>& resolvidos) {
    std::sort(resolvidos.begin(), resolvidos.end(),
              [](const NomeResolvido& a, const NomeResolvido& b) { return a.indice < b.indice; });
    std::stable_sort(resolvidos.begin(), resolvidos.end(), [](const NomeResolvido& a, const NomeResolvido& b) {
        return posicao_site_popular(a.nome).has_value() > posicao_site_popular(b.nome).has_value();
    });
}

void busca_ordenar_pontuados(std::vector<SitePontuado>& pontuados) {
    auto posicao = [](const std::string& dominio) {
        return posicao_site_popular(dominio).value_or(std::numeric_limits<std::size_t>::max());
    };
    std::stable_sort(pontuados.begin(), pontuados.end(), [&](const SitePontuado& a, const SitePontuado& b) {
        if (a.nota > b.nota) return true;
        if (b.nota > a.nota) return false;
        return posicao(a.resultado.dominio) < posicao(b.resultado.dominio);
    });
}

std::optional<std::string> busca_site_oficial(const base::Enderecos& enderecos, std::string_view assunto) {
    const auto url =
        busca_url_com_parametros(enderecos.endereco(base::Endereco::wikidata) + "/w/api.php", {{"action", "wbsearchentities"},
                                                                                               {"search", std::string(assunto)},
                                                                                               {"language", "pt"},
                                                                                               {"uselang", "pt"},
                                                                                               {"limit", "3"},
                                                                                               {"format", "json"}});
    if (!url) return std::nullopt;
    const auto resposta = busca_obter_json(enderecos, *url);
    if (!resposta) return std::nullopt;
    const Json* resultados = json_membro(&*resposta, "search");
    if (!resultados || !resultados->is_array()) return std::nullopt;
    // An irrelevant hit still uses up one of the two places, so the third requested hit is not
    // examined.
    for (std::size_t i = 0; i < resultados->size() && i < kEntradasWikidata; ++i) {
        const Json& entrada = (*resultados)[i];
        if (busca_relevancia(assunto, json_texto_ou_vazio(&entrada, "label")) < kRelevanciaRotulo) continue;
        const Json* id = json_membro(&entrada, "id");
        // A relevant hit without a text id ends the search, whereas one without an official site
        // lets the loop continue.
        if (!id || !id->is_string()) return std::nullopt;
        if (auto site = busca_wikidata_afirmacoes(enderecos, id->get_ref<const std::string&>(), kPropriedadeSiteOficial))
            return site;
    }
    return std::nullopt;
}

bool busca_e_site_oficial(std::string_view site_oficial, std::string_view dominio) {
    // An empty domain would otherwise equal an empty host.
    if (dominio.empty()) return false;
    // Hosts are compared, not texts: "azul.com" is not part of "bancoazul.com.br".
    std::string host = minusculas(crawler::crawler_formas_url(site_oficial));
    // Cuts at the port or the query, whichever comes first; when neither is present, min yields
    // npos and the host stays whole.
    host = host.substr(0, std::min(host.find(':'), host.find('?')));
    const std::string alvo = minusculas(dominio);
    // For azul.com, loja.azul.com matches because the character at 13 - 8 - 1 = 4 is a dot;
    // bancoazul.com has an "o" there and fails.
    return host == alvo || (host.size() > alvo.size() && host.ends_with(alvo) && host[host.size() - alvo.size() - 1] == '.');
}

std::vector<ResultadoBusca> fonte_sites_chutados(const base::Enderecos& enderecos, std::string_view assunto, RedeSites& rede) {
    const auto candidatos = busca_sites_chutados_candidatos(assunto);
    GrupoPaginas grupo(rede.paginas, busca_cliente_paginas());

    auto resolvidos = busca_verificar_nomes_chutados(candidatos, rede);
    busca_ordenar_resolvidos(resolvidos);
    for (std::size_t i = 0; i < resolvidos.size() && i < kMaxPaginasChutadas; ++i) {
        grupo.busca_verificar_pagina("https://" + resolvidos[i].nome);
    }
    // This blocking lookup comes after the guessed pages have been handed to the group.
    const auto oficial = busca_site_oficial(enderecos, assunto);
    if (oficial) grupo.busca_verificar_pagina(*oficial);

    std::vector<SitePontuado> pontuados;
    // The outer optional is empty when the group has no more pages; an empty inner one is a single
    // check without a page.
    while (auto chegada = grupo.proximo()) {
        if (!*chegada) continue;
        const PaginaEncontrada& pagina = **chegada;
        auto dominio = busca_pagina_aceitavel(enderecos, pagina);
        if (!dominio) continue;
        float nota = busca_nota_da_pagina(assunto, pagina, *dominio);
        // Pages of the official site get a fixed score and skip the title match that other pages
        // must pass.
        if (oficial && busca_e_site_oficial(*oficial, *dominio)) {
            nota = kNotaOficial;
        } else if (!busca_pagina_combina(assunto, pagina.titulo, nota)) {
            continue;
        }
        ResultadoBusca r{pagina.url_final, pagina.titulo, pagina.descricao, std::move(*dominio)};
        // One entry is kept per domain. A higher score replaces it in place, keeping the position
        // of the first arrival, while an equal score leaves the earlier page.
        auto mesmo = std::find_if(pontuados.begin(), pontuados.end(),
                                  [&](const SitePontuado& p) { return p.resultado.dominio == r.dominio; });
        if (mesmo == pontuados.end()) {
            pontuados.push_back({nota, std::move(r)});
        } else if (nota > mesmo->nota) {
            *mesmo = {nota, std::move(r)};
        }
    }

    busca_ordenar_pontuados(pontuados);
    std::vector<ResultadoBusca> sites;
    for (std::size_t i = 0; i < pontuados.size() && i < kMaxSites; ++i) sites.push_back(std::move(pontuados[i].resultado));
    return sites;
}

}  // namespace qel::busca
