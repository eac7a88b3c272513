#pragma once
// The place-photos source: a handful of Commons photographs of one place the places source found, by text first
// and, when that finds too few, by distance around its coordinates. Never fails: fewer photos or no group.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/texto.hpp"

namespace base {
class Enderecos;
}

namespace qel::busca {

struct FotoLugar {
    std::string imagem;  // a rendering 640 pixels wide
    std::string pagina;  // the file's description page

    bool operator==(const FotoLugar&) const = default;
};

struct GrupoFotos {
    std::string rotulo;  // "Fotos de …" or "Fotos perto de …"
    std::vector<FotoLugar> fotos;
};

struct FotoCandidata {
    std::string titulo;
    std::int64_t indice = 0;
    std::string imagem;
    std::string pagina;
};

// {"rotulo","fotos":[{"imagem","pagina"}]} in this order.
[[nodiscard]] nlohmann::ordered_json grupo_fotos_para_json(const GrupoFotos& grupo);

// True for the OpenStreetMap values of areas (city, town, state…), searched around with a wide radius.
[[nodiscard]] bool busca_eh_area(std::string_view osm);

// One page of a Commons answer as a candidate: an accepted image type, no excluded title word (maps, flags,
// logos…), both addresses; rank 999 when the page has no integral index.
[[nodiscard]] std::optional<FotoCandidata> busca_ler_pagina_commons(const nlohmann::ordered_json& pagina);

// Candidates of one Commons query (the generator's pairs after the common ones), by rank: title, image, page.
// Blocking: one request.
[[nodiscard]] std::vector<FotoCandidata> busca_fotos_commons(const base::Enderecos& enderecos,
                                                             const base::texto::ParesUrl& pares_extras);

// Blocking: at most two requests. Call it from an async command body.
[[nodiscard]] std::optional<GrupoFotos> fonte_fotos_lugar(const base::Enderecos& enderecos, std::string_view nome,
                                                          std::string_view cidade, double lat, double lon, std::string_view osm);

}  // namespace qel::busca
