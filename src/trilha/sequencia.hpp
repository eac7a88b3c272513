#pragma once
// The stages of a process trail in their order: the Wikidata items that the step titles name are followed through
// "follows" (P155) and "followed by" (P156); stages linked both ways to a step are inserted right before or after
// it, and at the end every step is numbered as a stage.

#include <string_view>
#include <vector>

#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

inline constexpr std::uint64_t kTempoSequenciaMs = 6000;
inline constexpr std::uint64_t kTempoResumoMs = 5000;
inline constexpr std::size_t kMaxInsercoes = 6;

// Changes the list in place; leaves it as it was when no title names an item. Never fails.
void trilha_wikidata_sequencia(const base::Enderecos& enderecos, std::vector<Passo>& passos, std::string_view id);

}  // namespace qel::trilha
