#pragma once
// Two small lookups the trail code runs many at a time, each with a tag from its caller returned beside the
// answer, so answers gathered in the order they finish can be told apart: one photo with its credit from a
// Commons category, and the Wikidata item whose label or alias is a given name. Blocking: each runs its request
// on the blocking pool.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

inline constexpr std::uint64_t kTempoCommonsMs = 6000;
inline constexpr std::uint64_t kTempoBuscaEntidadeMs = 5000;

// The first image file (by media type) of the category `categoria` (its title with the namespace prefix).
[[nodiscard]] std::pair<std::int64_t, std::optional<Credito>> trilha_midia_commons(const base::Enderecos& enderecos,
                                                                                   std::string_view categoria,
                                                                                   std::int64_t etiqueta);
// The first of up to three search results whose matched text (an alias, say), else whose label, folds to the
// folded name.
[[nodiscard]] std::pair<std::string, std::optional<std::string>> trilha_buscar_entidade(const base::Enderecos& enderecos,
                                                                                        std::string etiqueta,
                                                                                        std::string_view nome);

}  // namespace qel::trilha
