#pragma once
// The reads one search makes in an open index: a term's page list (one range of its slice's member), where a
// page lies (with the split layout's cache of block lists) and one page block. None fails with an error: a failed
// step gives an empty list or nothing. Blocking.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "indice/abertura.hpp"

namespace qel::indice {

struct PaginaLocalizada {
    std::string pack;                // "paginas", or "p" followed by the page file
    nlohmann::ordered_json entrada;  // the block's pack entry, copied out of the block list
    std::uint64_t linha = 0;         // the page's line in the decompressed block
};

struct BlocoLido {
    std::string chave;  // indice_bloco_chave of the block
    std::optional<std::string> bytes;
};

// Page numbers of the term (a query word in normal form), best first, as the slice stores them; empty when the
// term, its slice or anything on the way is missing.
[[nodiscard]] std::vector<std::uint64_t> indice_termo_buscar(const Indice& indice, const std::string& termo,
                                                             const Cancelamento& cancelado = {});

// Where page n lies; nothing when its block is not listed. In the split layout the page file's block list is
// downloaded on first need, under the index's block-list lock, and kept when it arrived (in any form).
[[nodiscard]] std::optional<PaginaLocalizada> indice_pagina_localizar(Indice& indice, std::uint64_t pagina);

// The block's member, carried with its key so results can be matched in any order.
[[nodiscard]] BlocoLido indice_bloco_ler(const Indice& indice, std::string chave, const std::string& pack,
                                         const nlohmann::ordered_json& entrada, const Cancelamento& cancelado = {});

}  // namespace qel::indice
