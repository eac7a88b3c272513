#include "indice/buscar.hpp"

#include <fmt/ranges.h>

#include <map>
#include <set>

#include "base/log.hpp"
#include "indice/abertura.hpp"
#include "indice/consulta.hpp"
#include "indice/formato.hpp"
#include "indice/pesquisa.hpp"
#include "indice/tarefas.hpp"

namespace qel::indice {
namespace {

// Every word's page list, taken as the lookups finish; a lookup that ended abnormally stops the collecting.
Pontuacao pontuar(base::Runtime& runtime, const base::Relogio& relogio, const std::shared_ptr<Indice>& indice,
                  const std::vector<std::string>& palavras) {
    Pontuacao pontuacao;
    GrupoTarefas<std::vector<std::uint64_t>> termos(runtime);
    for (const std::string& palavra : palavras) {
        termos.iniciar([indice, palavra, &relogio, c = termos.cancelado()] {
            return indice_termo_buscar(*indice, palavra, relogio, c);
        });
    }
    while (auto lista = termos.proximo()) {
        if (!*lista) break;
        pontuacao.somar(**lista);
    }
    return pontuacao;
}

// The lines of each distinct block of the located pages, read at once, every one waited for: a block that fails
// (or whose pack failed lately) leaves out only its own pages, and the search says which files it went without.
std::map<std::string, std::vector<std::string>> ler_blocos(
    base::Runtime& runtime, const base::Relogio& relogio, const std::shared_ptr<Indice>& indice,
    const std::vector<std::pair<PaginaLocalizada, std::string>>& localizadas) {
    std::map<std::string, std::vector<std::string>> blocos;
    GrupoTarefas<BlocoLido> leituras(runtime);
    std::map<std::string, bool> pedidos;
    for (const auto& [pagina, chave] : localizadas) {
        if (!pedidos.emplace(chave, true).second) continue;
        leituras.iniciar([indice, chave, &relogio, pack = pagina.pack, entrada = pagina.entrada, c = leituras.cancelado()] {
            return indice_bloco_ler(*indice, chave, pack, entrada, relogio, c);
        });
    }
    std::size_t faltaram = 0;
    std::set<std::string> arquivos;
    while (auto lido = leituras.proximo()) {
        if (*lido && (*lido)->bytes) {
            blocos.emplace((*lido)->chave, indice_linhas_bloco(*(*lido)->bytes));
            continue;
        }
        ++faltaram;
        if (*lido) arquivos.insert((*lido)->arquivo);
    }
    if (faltaram > 0)
        base::log(kAlvoLogIndice, "[indice] a busca ficou sem {} de {} blocos de páginas ({}): as páginas deles não estão na resposta",
                  faltaram, pedidos.size(), fmt::join(arquivos, ", "));
    return blocos;
}

// Split layout: the block lists of the ranked pages' files not at hand yet, fetched at once, one task per file, so
// that several files cost one wave (and one stalled file one time-out) rather than one wait each in turn. Each
// list's outcome is kept in the index (indice_lista_blocos_garantir); the locations after this find them there.
void garantir_listas(base::Runtime& runtime, const base::Relogio& relogio, const std::shared_ptr<Indice>& indice,
                     const std::vector<PontuacaoPagina>& ranking) {
    if (!indice->bits_local) return;
    std::set<std::uint64_t> arquivos;
    for (const PontuacaoPagina& p : ranking) {
        if (const auto f = indice_lugar_pagina(p.pagina, indice->paginas_por_bloco, indice->bits_local).arquivo) arquivos.insert(*f);
    }
    GrupoTarefas<bool> listas(runtime);
    for (const std::uint64_t f : arquivos) {
        listas.iniciar([indice, f, &relogio, c = listas.cancelado()] { return indice_lista_blocos_garantir(*indice, f, relogio, c); });
    }
    while (listas.proximo()) {
    }
}

}  // namespace

std::vector<busca::ResultadoBusca> indice_buscar_em(base::Runtime& runtime, const base::Relogio& relogio,
                                                    const std::shared_ptr<Indice>& indice, std::string_view termo) {
    if (!indice) return {};
    const std::vector<std::string> palavras = indice_consulta_palavras(termo);
    if (palavras.empty()) return {};
    const std::vector<PontuacaoPagina> ranking = pontuar(runtime, relogio, indice, palavras).ranquear(kMaxResultados);

    garantir_listas(runtime, relogio, indice, ranking);
    // Located one after the other, in rank order; every list they need has been fetched (or has failed) by now.
    std::vector<std::pair<PaginaLocalizada, std::string>> localizadas;
    for (const PontuacaoPagina& p : ranking) {
        if (auto lugar = indice_pagina_localizar(*indice, p.pagina, relogio)) {
            std::string chave = indice_bloco_chave(lugar->pack, lugar->entrada);
            localizadas.emplace_back(std::move(*lugar), std::move(chave));
        }
    }
    const auto blocos = ler_blocos(runtime, relogio, indice, localizadas);

    std::vector<busca::ResultadoBusca> resultados;
    for (const auto& [pagina, chave] : localizadas) {
        const auto it = blocos.find(chave);
        if (it == blocos.end() || pagina.linha >= it->second.size()) continue;
        if (auto r = indice_resultado_linha(it->second[pagina.linha])) resultados.push_back(std::move(*r));
    }
    return resultados;
}

std::vector<busca::ResultadoBusca> indice_buscar(base::Runtime& runtime, const base::Relogio& relogio,
                                                 const base::Enderecos& enderecos, std::string_view termo) {
    return indice_buscar_em(runtime, relogio, indice_abrir(runtime, enderecos), termo);
}

void indice_aquecer(base::Runtime& runtime, const base::Enderecos& enderecos) { (void)indice_abrir(runtime, enderecos); }

}  // namespace qel::indice
