#pragma once
// Answering a search from the radar's store: the search's keywords against the titles of the last three days,
// newest first, at most two per site.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "radar/noticia.hpp"

namespace qel::radar {

struct Radar;

inline constexpr std::size_t kMaxPorSite = 2;

// Whether at least `exigidas` of the keywords each begin some word of the folded title.
[[nodiscard]] bool radar_titulo_combina(const Noticia& noticia, const std::vector<std::string>& chaves, std::size_t exigidas);

// The headlines that answer `termo` at `agora` (Unix seconds), at most `limite`; empty for a search without
// keywords. Holds the headlines' lock only while it filters and copies.
[[nodiscard]] std::vector<Noticia> radar_noticias_buscar(Radar& radar, std::string_view termo, std::int64_t agora,
                                                         std::size_t limite);

}  // namespace qel::radar
