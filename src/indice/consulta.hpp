#pragma once
// From a search text to ranked pages of the downloaded index: the query words (also the normal form in which the
// published slices store their terms) and the ranking of the pages that the words' page lists name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qel::indice {

// At most this many ranked pages are located, read and answered.
inline constexpr std::size_t kMaxResultados = 30;

// Folded (accents, lower case), cut into runs of letters and digits; a run holding a Hangul, kana or CJK
// ideograph character gives its adjacent character pairs, any other run of three or more characters gives itself
// unless it is a stop word. Sorted by bytes, without repeats.
[[nodiscard]] std::vector<std::string> indice_consulta_palavras(std::string_view texto);

// Whether a folded word of three or more characters is never looked up.
[[nodiscard]] bool indice_palavra_vazia(std::string_view palavra);

struct PontuacaoPagina {
    std::uint64_t pagina = 0;
    std::uint64_t palavras_casadas = 0;  // the page lists holding the page, counting a repeat in one list again
    double pontos = 0.0;                 // the sum of its weighted positions
};

// Accumulates the page lists of one search in the order they are given. A list of length m weighs
// w = 1 / log2(m + 2); position p adds 1 to the page's count and (1 - p / (m + 1)) * w to its points.
class Pontuacao {
public:
    void somar(const std::vector<std::uint64_t>& lista);
    // Larger count first, then more points; pages equal in both in the order they were first seen. At most `max`.
    [[nodiscard]] std::vector<PontuacaoPagina> ranquear(std::size_t max = kMaxResultados) const;

private:
    std::vector<PontuacaoPagina> m_paginas;                   // in first-seen order
    std::unordered_map<std::uint64_t, std::size_t> m_indice;  // page -> its position in m_paginas
};

}  // namespace qel::indice
