/*
 * Answers a search from the headlines held in memory. The search text becomes keywords, the stored
 * headlines are filtered by age and title and copied under the lock, and the copies are then
 * sorted and thinned per site after the lock is released.
 */
#include "radar/noticias.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "base/texto.hpp"
#include "busca/classificar.hpp"
#include "radar/radar.hpp"
#include "radar/sitemap.hpp"

namespace qel::radar {

bool radar_titulo_combina(const Noticia& noticia, const std::vector<std::string>& chaves, std::size_t exigidas) {
    const std::string dobrado = base::texto::busca_sem_acentos(noticia.titulo);
    // The words are views into `dobrado`, so that string has to outlive the loop below.
    const std::vector<std::string_view> palavras = base::texto::busca_dividir_por_nao_alfanumericos(dobrado);
    std::size_t contadas = 0;
    for (const std::string& chave : chaves) {
        if (std::any_of(palavras.begin(), palavras.end(), [&](std::string_view p) { return p.starts_with(chave); })) ++contadas;
    }
    return contadas >= exigidas;
}

std::vector<Noticia> radar_noticias_buscar(Radar& radar, std::string_view termo, std::int64_t agora, std::size_t limite) {
    const std::vector<std::string> chaves = busca::busca_palavras_chave(termo);
    if (chaves.empty()) return {};
    // One or two keywords must all match; from three on, one may miss: 3 keywords ask for 2, 5 ask
    // for 4.
    const std::size_t exigidas = chaves.size() <= 2 ? chaves.size() : chaves.size() - 1;
    const std::int64_t corte = std::max<std::int64_t>(agora, 0) - kJanelaSegundos;
    std::vector<Noticia> achadas;
    {
        std::scoped_lock l(radar.trava_noticias);
        for (const Noticia& n : radar.noticias) {
            if (n.publicada >= corte && radar_titulo_combina(n, chaves, exigidas)) achadas.push_back(n);
        }
    }
    std::stable_sort(achadas.begin(), achadas.end(),
                     [](const Noticia& a, const Noticia& b) { return a.publicada > b.publicada; });
    std::vector<Noticia> resposta;
    std::map<std::string, std::size_t> por_site;
    for (Noticia& n : achadas) {
        if (resposta.size() >= limite) break;
        // A headline over its site's share is skipped without using up `limite`, so an older one
        // from another site can take the place.
        if (por_site[n.dominio]++ >= kMaxPorSite) continue;
        resposta.push_back(std::move(n));
    }
    return resposta;
}

}  // namespace qel::radar
