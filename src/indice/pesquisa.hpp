#pragma once
// The reads one search makes in an open index: a term's page list (one range of its slice's member), where a
// page lies (with the split layout's cache of block lists) and one page block. None fails with an error: a failed
// step gives an empty list or nothing. Blocking.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "indice/abertura.hpp"

namespace base {
class Relogio;
}

namespace qel::indice {

// A page file whose block list could not be had (time-out, a refused status, not JSON, no network), or a pack file
// that gave no usable answer (see indice_pack_lembrando), is not asked for again this long: one stalled file costs
// a search one time-out, and the searches after it none, instead of every page of that file waiting out its own.
// Long enough to cover a burst of searches, short enough that a server that recovers is used again within minutes.
inline constexpr std::chrono::minutes kLembrarFalhaLista{3};
// Where the index's reads say what failed.
inline constexpr std::string_view kAlvoLogIndice = "app_lib::indice";
// How often a location waiting for another search's download of the same list looks at its own cancel flag.
inline constexpr std::chrono::milliseconds kSondaCancelamento{100};

struct PaginaLocalizada {
    std::string pack;                // "paginas", or "p" followed by the page file
    nlohmann::ordered_json entrada;  // the block's pack entry, copied out of the block list
    std::uint64_t linha = 0;         // the page's line in the decompressed block
};

struct BlocoLido {
    std::string chave;  // indice_bloco_chave of the block
    std::optional<std::string> bytes;
    std::string arquivo;  // the pack file it is read from ("p3-0.pack"), for what a search says of a failure
};

// The member of pack `pack` that `entrada` addresses, unless its pack file gave no usable answer (no connection, a
// time-out, a transfer cut short, another status or byte range) less than kLembrarFalhaLista ago on `relogio`: then
// nothing, without a request. Such a failure now is remembered (and logged once); one given up through `cancelado`
// is not the file's, and a member whose answer came whole but does not decode fails alone.
[[nodiscard]] std::optional<std::string> indice_pack_lembrando(Indice& indice, std::string_view pack,
                                                               const nlohmann::ordered_json& entrada,
                                                               const base::Relogio& relogio,
                                                               const Cancelamento& cancelado = {});

// Page numbers of the term (a query word in normal form), best first, as the slice stores them; empty when the
// term, its slice or anything on the way is missing.
[[nodiscard]] std::vector<std::uint64_t> indice_termo_buscar(Indice& indice, const std::string& termo,
                                                             const base::Relogio& relogio,
                                                             const Cancelamento& cancelado = {});

// Split layout: makes sure the block list of page file `arquivo` is at hand. Downloaded on first need, with the
// block-list lock released, and kept when it arrived (in any form); a failed download is remembered for
// kLembrarFalhaLista on `relogio` (a download given up through `cancelado` is not a failure of the file). A
// download of the same list already on its way is waited for, not repeated. True when the list is at hand.
bool indice_lista_blocos_garantir(Indice& indice, std::uint64_t arquivo, const base::Relogio& relogio,
                                  const Cancelamento& cancelado = {});

// Where page n lies; nothing when its block is not listed (in the split layout, also when its page file's list
// is not at hand: see indice_lista_blocos_garantir).
[[nodiscard]] std::optional<PaginaLocalizada> indice_pagina_localizar(Indice& indice, std::uint64_t pagina,
                                                                      const base::Relogio& relogio,
                                                                      const Cancelamento& cancelado = {});

// The block's member (through indice_pack_lembrando), carried with its key so results can be matched in any order.
[[nodiscard]] BlocoLido indice_bloco_ler(Indice& indice, std::string chave, const std::string& pack,
                                         const nlohmann::ordered_json& entrada, const base::Relogio& relogio,
                                         const Cancelamento& cancelado = {});

}  // namespace qel::indice
