/*
 * Turns a query into the words to look up and ranks the pages those words lead to. The text is
 * folded, split and cut into distinct words; the caller looks each one up and passes its page list
 * to the scorer, which adds up matches and points per page. Ranking comes after the lists have
 * been added, and puts the number of matched words ahead of the points.
 */
#include "indice/consulta.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/texto.hpp"

namespace qel::indice {
namespace {

// Compared byte for byte with the folded word; only words of three or more characters reach the list.
constexpr std::array<std::string_view, 34> kPalavrasVazias = {
    "the", "and", "for", "are", "with", "that", "this", "from", "you",  "your", "das", "dos", "que", "para", "com", "uma", "por",
    "del", "los", "las", "una", "con",  "les",  "des",  "une",  "pour", "avec", "der", "die", "und", "mit",  "von", "che", "per",
};

// Hangul syllables, the kana, and CJK ideographs (extension A and the unified block): scripts written without
// blanks between words, searched by character pairs.
bool escrita_sem_espacos(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF);
}

}  // namespace

bool indice_palavra_vazia(std::string_view palavra) {
    return std::find(kPalavrasVazias.begin(), kPalavrasVazias.end(), palavra) != kPalavrasVazias.end();
}

// One character of a script without blanks turns its whole token into overlapping pairs: "ab"
// followed by a kana gives "ab" and "b" plus the kana. A lone such character gives no word. Other
// tokens need three characters, counted as characters and not bytes.
std::vector<std::string> indice_consulta_palavras(std::string_view texto) {
    using namespace base::texto;
    const std::string dobrado = busca_sem_acentos(texto);
    std::vector<std::string> palavras;
    for (const std::string_view token : busca_dividir_por_nao_alfanumericos(dobrado)) {
        const std::vector<char32_t> caracteres = busca_caracteres(token);
        if (std::any_of(caracteres.begin(), caracteres.end(), escrita_sem_espacos)) {
            for (std::size_t i = 0; i + 1 < caracteres.size(); ++i) {
                std::string par;
                anexar_utf8(par, caracteres[i]);
                anexar_utf8(par, caracteres[i + 1]);
                palavras.push_back(std::move(par));
            }
        } else if (caracteres.size() >= 3 && !indice_palavra_vazia(token)) {
            palavras.emplace_back(token);
        }
    }
    // unique drops equal neighbours only, hence the sort. A repeated word would otherwise be
    // looked up twice and count as two matches on its pages.
    std::sort(palavras.begin(), palavras.end());
    palavras.erase(std::unique(palavras.begin(), palavras.end()), palavras.end());
    return palavras;
}

// Shorter lists weigh more, and earlier places earn more. With two pages, m is 2 and peso is 1 /
// log2(4) = 0.5: the first page gets 0.5, the second (1 - 1/3) * 0.5, about 0.33. The 2 added
// inside the logarithm keeps the divisor at 1 or above, even for an empty list.
void Pontuacao::somar(const std::vector<std::uint64_t>& lista) {
    const double m = static_cast<double>(lista.size());
    const double peso = 1.0 / std::log2(m + 2.0);
    for (std::size_t p = 0; p < lista.size(); ++p) {
        const std::uint64_t pagina = lista[p];
        // The map holds a page's position in m_paginas, not a pointer, because the vector may move
        // its elements as it grows.
        const auto [it, nova] = m_indice.try_emplace(pagina, m_paginas.size());
        if (nova) m_paginas.push_back({pagina, 0, 0.0});
        PontuacaoPagina& registro = m_paginas[it->second];
        registro.palavras_casadas += 1;
        registro.pontos += (1.0 - static_cast<double>(p) / (m + 1.0)) * peso;
    }
}

// Sorts a copy, so the sums stay as they were. Two matched words with 0.2 points beat one with
// 0.6, and full ties keep the order in which the pages were first met.
std::vector<PontuacaoPagina> Pontuacao::ranquear(std::size_t max) const {
    std::vector<PontuacaoPagina> ordem = m_paginas;
    std::stable_sort(ordem.begin(), ordem.end(), [](const PontuacaoPagina& a, const PontuacaoPagina& b) {
        if (a.palavras_casadas != b.palavras_casadas) return a.palavras_casadas > b.palavras_casadas;
        return a.pontos > b.pontos;
    });
    if (ordem.size() > max) ordem.resize(max);
    return ordem;
}

}  // namespace qel::indice
