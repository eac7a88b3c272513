#pragma once
// The local index's search: the term reduced to its content words, every word required in the title or the
// keywords, three times the wanted hits collected, then adult pages, repeated page keys and repeated titles of one
// domain dropped.
#include "busca/resultado.hpp"
#include "fendra/src/error/fendra_error.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel::indexador {

struct Indexador;

inline constexpr std::size_t kLimiteBusca = 12;

// The query words: folded and lower-cased, split at every character that is not a letter or digit, the query
// stop words dropped; repeats kept.
[[nodiscard]] std::vector<std::string> indexador_palavras_consulta(std::string_view termo);

// At most `limite` results, best first, from one searcher snapshot; never takes the writer lock.
[[nodiscard]] fendra::FendraResult<std::vector<busca::ResultadoBusca>> indexador_buscar_no_indice(const Indexador& indexador,
                                                                                                 std::string_view termo,
                                                                                                 std::size_t limite);

}  // namespace qel::indexador
