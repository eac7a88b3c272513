/*
 * Folds a word to a rough sound key and measures edit distance; the functions are independent and
 * stateless, so callers fold both sides before measuring distance between sounds.
 */
#include "comandos/fonetica.hpp"

#include "base/texto.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qel::comandos {

namespace {

// Order matters: "ou" must see the "o" before "oo" has consumed it, "ck" before "k", "ph"/"th" before "h".
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTrocas{{
    {"ee", "i"},
    {"ea", "i"},
    {"oo", "u"},
    {"ou", "au"},
    {"ow", "au"},
    {"ph", "f"},
    {"th", "t"},
    {"ck", "c"},
    {"k", "c"},
    {"w", "u"},
    {"y", "i"},
    {"h", ""},
    {"q", "c"},
}};

}  // namespace

std::string comandos_fonetica(std::string_view palavra) {
    std::string t = base::texto::minusculas(palavra);
    // Each replacement sees the output of the earlier ones: "quick" becomes "quic" through "ck",
    // then "cuic" through "q".
    for (const auto& [de, para] : kTrocas) base::texto::trocar_todos(t, de, para);
    // The length is taken after the replacements: "google" is "gugle" here and ends as "gugl",
    // while "ache" has shrunk to "ace" and keeps its "e".
    if (t.size() >= 4 && t.back() == 'e') t.pop_back();
    // Runs are of characters, not bytes: compare whole UTF-8 sequences.
    const auto caracteres = base::texto::busca_caracteres(t);
    std::string saida;
    saida.reserve(t.size());
    char32_t anterior = 0;
    bool primeiro = true;
    for (char32_t c : caracteres) {
        if (!primeiro && c == anterior) continue;
        base::texto::anexar_utf8(saida, c);
        anterior = c;
        primeiro = false;
    }
    return saida;
}

std::size_t comandos_similaridade(std::string_view a, std::string_view b) {
    const auto ca = base::texto::busca_caracteres(a);
    const auto cb = base::texto::busca_caracteres(b);
    std::vector<std::size_t> anterior(cb.size() + 1), atual(cb.size() + 1);
    // Row zero: reaching j characters from an empty text takes j insertions.
    for (std::size_t j = 0; j <= cb.size(); ++j) anterior[j] = j;
    for (std::size_t i = 1; i <= ca.size(); ++i) {
        atual[0] = i;
        for (std::size_t j = 1; j <= cb.size(); ++j) {
            const std::size_t troca = anterior[j - 1] + (ca[i - 1] == cb[j - 1] ? 0 : 1);
            atual[j] = std::min({anterior[j] + 1, atual[j - 1] + 1, troca});
        }
        // The finished row becomes the previous one, so the result is read from `anterior`, which
        // also holds when `a` is empty.
        std::swap(anterior, atual);
    }
    return anterior[cb.size()];
}

}  // namespace qel::comandos
