/*
 * Picks keywords by counting: the text is cut at white space, each piece is cleaned, lower-cased
 * and filtered, and the distinct words are sorted by count and cut to the limit.
 */
#include "indexador/paginas.hpp"

#include "base/texto.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace qel::indexador {

namespace {

constexpr std::array<std::string_view, 43> kPalavrasVazias = {
    "de",   "a",    "o",   "que",  "e",   "do",   "da",     "em",  "um",   "para", "com",
    "não",  "uma",  "os",  "no",   "se",  "na",   "por",    "mais", "as",  "dos",  "como",
    "mas",  "foi",  "ao",  "ele",  "das", "tem",  "seu",    "sua", "ou",   "ser",  "quando",
    "the",  "and",  "for", "you",  "with", "this", "that",  "from", "are", "was"};

constexpr std::size_t kMinCaracteresPalavra = 4;

}  // namespace

bool palavra_vazia_indice(std::string_view palavra) noexcept {
    return std::find(kPalavrasVazias.begin(), kPalavrasVazias.end(), palavra) != kPalavrasVazias.end();
}

std::vector<std::string> indexador_palavras_chave(std::string_view texto, std::size_t limite) {
    // Counted in a hash map; the order among equal counts is the words' first appearance, one fixed order.
    std::unordered_map<std::string, std::uint32_t> contagem;
    std::vector<std::string> ordem;
    for (const std::string_view peca : base::texto::busca_separar_por_espacos(texto)) {
        std::string letras;
        for (const char32_t c : base::texto::busca_caracteres(peca))
            if (base::texto::e_alfanumerico(c)) base::texto::anexar_utf8(letras, c);
        // Lower-cased before the filter, since the stop words are matched exactly. Punctuation
        // inside a piece vanishes without splitting it: "guarda-chuva" counts as "guardachuva".
        const std::string palavra = base::texto::minusculas(letras);
        // Length is in characters, not bytes: "avó" takes 4 bytes in UTF-8 but has 3 characters,
        // so it is dropped.
        if (base::texto::contar_caracteres(palavra) < kMinCaracteresPalavra || palavra_vazia_indice(palavra)) continue;
        auto [it, nova] = contagem.try_emplace(palavra, 0);
        ++it->second;
        if (nova) ordem.push_back(palavra);
    }
    // Stability settles ties: "casa gato gato casa" counts 2 for both and keeps "casa" first. Each
    // word in ordem is already a key, so the lookups insert nothing.
    std::stable_sort(ordem.begin(), ordem.end(), [&](const std::string& a, const std::string& b) { return contagem[a] > contagem[b]; });
    if (ordem.size() > limite) ordem.resize(limite);
    return ordem;
}

}  // namespace qel::indexador
