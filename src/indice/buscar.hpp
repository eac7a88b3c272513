#pragma once
// The downloaded index's two commands' bodies: a search that answers at most 30 ranked results, and the warm-up
// that opens the index ahead of the first search. Neither fails: an unavailable index answers an empty list.
// Blocking: they run as async command bodies.

#include <memory>
#include <string_view>
#include <vector>

#include "busca/resultado.hpp"

namespace base {
class Enderecos;
class Relogio;
class Runtime;
}  // namespace base

namespace qel::indice {

struct Indice;

// The search in an index already at hand (the commands take the process's one). `relogio` dates the page files
// whose block list failed and the pack files that gave no usable answer, which later searches skip for a while
// (kLembrarFalhaLista). A page block that cannot be had leaves out its own pages alone, and the search logs which
// pack files it went without.
[[nodiscard]] std::vector<busca::ResultadoBusca> indice_buscar_em(base::Runtime& runtime, const base::Relogio& relogio,
                                                                  const std::shared_ptr<Indice>& indice, std::string_view termo);

// The process's index is opened from `enderecos` (see indice_abrir).
[[nodiscard]] std::vector<busca::ResultadoBusca> indice_buscar(base::Runtime& runtime, const base::Relogio& relogio,
                                                               const base::Enderecos& enderecos, std::string_view termo);
void indice_aquecer(base::Runtime& runtime, const base::Enderecos& enderecos);

}  // namespace qel::indice
