/*
 * Serves a trail from a cache keyed by the folded subject and calls the builder only when no valid
 * entry exists. On a hit it replays the stored trail through the emitter, header first and then
 * the steps; on a miss the builder gets the emitter itself. The cache locks inside each call and
 * not during a build, so two simultaneous misses both build and the later store replaces the
 * earlier.
 */
#include "trilha/montar.hpp"

#include "base/texto.hpp"
#include "trilha/construir.hpp"

namespace qel::trilha {

std::string trilha_chave_do_assunto(std::string_view assunto) {
    return base::texto::busca_sem_acentos(base::texto::aparar(assunto));
}

// The outer optional says whether a valid entry exists; the inner one is the stored answer, which
// may itself be "no trail".
std::optional<std::optional<Trilha>> CacheTrilhas::buscar(const std::string& chave, base::Instante agora) {
    std::scoped_lock l(m_trava);
    const auto it = m_tabela.find(chave);
    if (it == m_tabela.end()) return std::nullopt;
    // The age is cut to whole seconds, and an entry whose age equals the limit has already
    // expired.
    if (std::chrono::duration_cast<std::chrono::seconds>(agora - it->second.guardada) >= kValidadeDaTrilha) return std::nullopt;
    return it->second.trilha;
}

void CacheTrilhas::guardar(std::string chave, base::Instante agora, std::optional<Trilha> trilha) {
    std::scoped_lock l(m_trava);
    // Bounded by emptying it whole: expired entries stay until then or until their key is built again.
    if (m_tabela.size() > kMaxTrilhasGuardadas) m_tabela.clear();
    m_tabela.insert_or_assign(std::move(chave), Entrada{agora, std::move(trilha)});
}

std::size_t CacheTrilhas::tamanho() {
    std::scoped_lock l(m_trava);
    return m_tabela.size();
}

CacheTrilhas& trilha_cache_global() {
    static CacheTrilhas cache;
    return cache;
}

std::optional<Trilha> trilha_montar_trilha(std::string_view assunto, const EmissorAoVivo& emissor, const base::Relogio& relogio,
                                           CacheTrilhas& cache, const ConstrutorTrilha& construir) {
    std::string chave = trilha_chave_do_assunto(assunto);
    if (std::optional<std::optional<Trilha>> guardada = cache.buscar(chave, relogio.agora())) {
        // A stored absence is returned without emitting anything.
        if (*guardada) {
            // Works on a copy because clearing the steps would otherwise empty the trail returned
            // below.
            Trilha cabecalho = trilha_copiar(**guardada);
            cabecalho.passos.clear();
            emissor(CabecalhoTrilha{std::move(cabecalho)});
            // The photos are inside the steps' credits: no photos update is replayed.
            emissor(PassosTrilha{(*guardada)->passos});
        }
        return std::move(*guardada);
    }
    std::optional<Trilha> trilha = construir(assunto, emissor);
    // The clock is read again after the build, so its duration does not shorten the validity. An
    // absent result is stored too, which spares a rebuild until it expires.
    cache.guardar(std::move(chave), relogio.agora(), trilha);
    return trilha;
}

std::optional<Trilha> trilha_montar_trilha(const base::Enderecos& enderecos, std::string_view assunto,
                                           const EmissorAoVivo& emissor, const base::Relogio& relogio) {
    return trilha_montar_trilha(
        assunto, emissor, relogio, trilha_cache_global(),
        [&enderecos](std::string_view a, const EmissorAoVivo& e) { return trilha_construir(enderecos, a, e); });
}

}  // namespace qel::trilha
