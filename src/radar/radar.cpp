/*
 * Keeps the radar's store in memory and on disk, and picks the sites worth visiting. Loading fills
 * a new store from two files, pruning bounds the headlines by age and by count, and saving writes
 * both collections back. The functions that receive a loaded store take the locks themselves, one
 * at a time, so a caller must not already hold either.
 */
#include "radar/radar.hpp"
#include "base/arquivo_privado.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/arquivo_atomico.hpp"
#include "lib/perfil_ler.hpp"
#include "lib/sites_populares.hpp"
#include "radar/sitemap.hpp"

namespace qel::radar {
namespace {

constexpr std::string_view kNoticias = perfil::perfil_nome(perfil::kRadarNoticias);
constexpr std::string_view kFontes = perfil::perfil_nome(perfil::kRadarFontes);

std::string_view aparar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::shared_ptr<Radar> radar_carregar(const std::filesystem::path& pasta_dados) {
    // No lock is needed while loading, as the new store is not shared until it is returned.
    auto radar = std::make_shared<Radar>();
    radar->pasta = pasta_dados / "radar";
    (void)base::pasta_privada_criar(radar->pasta);  // a failure shows when the files are written
    // An unreadable or malformed file gives an empty collection, and is set aside before the first save could
    // replace it.
    (void)perfil_carregar(radar->pasta, perfil::kRadarNoticias, "radar", [&radar](std::string t) {
        // The answer tells `perfil_carregar` whether the text could be parsed; when it could not,
        // the collection stays empty as built.
        auto n = radar_ler_noticias(t);
        if (n) radar->noticias = std::move(*n);
        return n.has_value();
    });
    (void)perfil_carregar(radar->pasta, perfil::kRadarFontes, "radar", [&radar](std::string t) {
        auto f = radar_ler_fontes(t);
        if (f) radar->fontes = std::move(*f);
        return f.has_value();
    });
    return radar;
}

void radar_salvar(Radar& radar) {
    // Each lock is held while its file is written, so a search may wait for the news file; never both at once.
    {
        std::scoped_lock l(radar.trava_noticias);
        (void)base::arquivo_gravar_atomico(radar.pasta / kNoticias, radar_noticias_json(radar.noticias));
    }
    {
        std::scoped_lock l(radar.trava_fontes);
        (void)base::arquivo_gravar_atomico(radar.pasta / kFontes, radar_fontes_json(radar.fontes));
    }
}

void radar_podar(Radar& radar, std::int64_t agora) {
    // A negative clock counts as 0. With `agora` at 1,000,000 the cutoff is 740,800, and a
    // headline of exactly that second stays.
    const std::int64_t corte = std::max<std::int64_t>(agora, 0) - kJanelaSegundos;
    std::scoped_lock l(radar.trava_noticias);
    std::erase_if(radar.noticias, [corte](const Noticia& n) { return n.publicada < corte; });
    // Sorting happens only past the cap; up to it the headlines keep the order they were added in.
    if (radar.noticias.size() > kMaxNoticias) {
        std::stable_sort(radar.noticias.begin(), radar.noticias.end(),
                         [](const Noticia& a, const Noticia& b) { return a.publicada > b.publicada; });
        radar.noticias.resize(kMaxNoticias);
    }
}

std::pair<std::size_t, std::size_t> radar_contagens(Radar& radar) {
    std::size_t noticias = 0, com_mapas = 0;
    {
        std::scoped_lock l(radar.trava_noticias);
        noticias = radar.noticias.size();
    }
    {
        std::scoped_lock l(radar.trava_fontes);
        com_mapas = static_cast<std::size_t>(
            std::count_if(radar.fontes.begin(), radar.fontes.end(), [](const auto& par) { return !par.second.mapas.empty(); }));
    }
    return {noticias, com_mapas};
}

std::vector<std::string> radar_dominios_candidatos(std::string_view lista) {
    std::vector<std::string_view> entradas;
    std::size_t i = 0;
    while (i < lista.size() && entradas.size() < kCandidatosBrasileirosEntre) {
        std::size_t fim = lista.find('\n', i);
        if (fim == std::string_view::npos) fim = lista.size();
        std::string_view linha = aparar(lista.substr(i, fim - i));
        // Moved on before the blank-line check, so its `continue` cannot loop on the same line.
        // After a last line without a newline this lands past the end, which stops the loop.
        i = fim + 1;
        if (linha.empty()) continue;
        while (linha.starts_with("https://")) linha.remove_prefix(8);
        entradas.push_back(linha);
    }
    std::vector<std::string> candidatos;
    // Holds views into `lista`, which stays alive for the whole call; `candidatos` gets strings of
    // its own, so the result does not depend on the text.
    std::unordered_set<std::string_view> vistos;
    const auto juntar = [&](std::string_view d) {
        if (!d.empty() && vistos.insert(d).second) candidatos.emplace_back(d);  // a bare "https://" names no site
    };
    for (const std::string_view d : entradas) {
        if (d.ends_with(".br")) juntar(d);
    }
    // For the lines a.com, b.br, c.com the first pass gives b.br and this one adds a.com and
    // c.com, as b.br is already in `vistos`.
    for (std::size_t k = 0; k < entradas.size() && k < kCandidatosMaisPopulares; ++k) juntar(entradas[k]);
    return candidatos;
}

std::vector<std::string> radar_dominios_candidatos() { return radar_dominios_candidatos(sites_populares_texto()); }

}  // namespace qel::radar
