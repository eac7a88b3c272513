#pragma once
// The news radar's store: the headlines of the last three days (`noticias`) and what the radar knows of each site
// (`fontes`), each under its own lock (never both held at once), persisted as radar/noticias.json and
// radar/fontes.json in the data folder.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "radar/noticia.hpp"

namespace qel::radar {

inline constexpr std::size_t kMaxNoticias = 20'000;
inline constexpr std::size_t kCandidatosBrasileirosEntre = 20'000;  // of the popular list's first entries, the ".br"
inline constexpr std::size_t kCandidatosMaisPopulares = 1'500;

struct Fonte {
    std::vector<std::string> mapas;  // at most 2 news sitemap addresses
    std::optional<std::string> etag;
    std::optional<std::string> modificado;
    std::int64_t robots_em = 0;
    std::int64_t lido_em = 0;
    bool pesada = false;

    friend bool operator==(const Fonte&, const Fonte&) = default;
};

struct Radar {
    std::filesystem::path pasta;
    std::mutex trava_noticias;
    std::vector<Noticia> noticias;  // in the order added
    std::mutex trava_fontes;
    std::map<std::string, Fonte> fontes;
};

// The radar folder inside the data folder, created if missing (a failure is silent), and both files read; an
// unreadable or malformed file gives an empty collection, and is set aside (noticias.json.ilegivel,
// fontes.json.ilegivel) before a save could replace it. Never throws.
[[nodiscard]] std::shared_ptr<Radar> radar_carregar(const std::filesystem::path& pasta_dados);
// Both files from memory, each written to a temporary file and renamed over the old one, so a crash never leaves
// a half-written store.
void radar_salvar(Radar& radar);
// Drops headlines published before `agora` - three days (one exactly at the limit stays); past 20,000, keeps the
// newest (a stable sort, newest first).
void radar_podar(Radar& radar, std::int64_t agora);
// Stored headlines, and sites with at least one sitemap.
[[nodiscard]] std::pair<std::size_t, std::size_t> radar_contagens(Radar& radar);

// The files' compact JSON, keys in their fixed order; and their lenient reading (keys in any order, unknown keys
// skipped; a missing required key or a wrong type rejects the whole text).
[[nodiscard]] std::string radar_noticias_json(const std::vector<Noticia>& noticias);
[[nodiscard]] std::string radar_fontes_json(const std::map<std::string, Fonte>& fontes);
[[nodiscard]] std::optional<std::vector<Noticia>> radar_ler_noticias(std::string_view texto);
[[nodiscard]] std::optional<std::map<std::string, Fonte>> radar_ler_fontes(std::string_view texto);

// The sites to look at, from a popular-domain list's text (one domain per line, most popular first): the ".br"
// domains among its first 20,000 entries, then its first 1,500 entries, each domain once.
[[nodiscard]] std::vector<std::string> radar_dominios_candidatos(std::string_view lista_popular);
// The same over the built-in popular list.
[[nodiscard]] std::vector<std::string> radar_dominios_candidatos();

}  // namespace qel::radar
