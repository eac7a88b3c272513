#pragma once
// The multilingual example phrases a spoken phrase is compared with: the typing verbs and the clicking verbs that
// may open it, and the seven fixed intents. Scores are the best similarity to any example that has an embedding.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "comandos/embeddings.hpp"

namespace qel::comandos {

// "busca" is listed twice (Portuguese and Spanish); the second costs nothing thanks to the cache.
inline constexpr std::array<std::string_view, 17> kVerbosDigitar = {
    "digite", "escreva",    "escreve", "digita", "pesquisa", "pesquise", "busca",   "procura", "type",
    "write",  "search for", "escribe", "busca",  "écris",    "cherche",  "schreib", "suche"};

inline constexpr std::array<std::string_view, 18> kVerbosClicar = {
    "clica em", "clique no", "aperta o", "aperte",      "toca em", "abre",  "abra o",     "entra em",   "vai em",
    "click on", "open",      "press",    "haz clic en", "abre el", "ouvre", "clique sur", "klicke auf", "öffne"};

struct Intencao {
    std::string_view nome;  // the parser's `acao`
    std::span<const std::string_view> frases;
};

// The seven intents in table order (a tie keeps the earlier one); 45 phrases in all.
[[nodiscard]] std::span<const Intencao> intencoes_fixas();

// Best similarity of `embedding` to the examples (0 when none scores above it; NaN values ignored).
[[nodiscard]] float pontuar_contra_exemplos(const Embeddings& e, std::span<const float> embedding,
                                            std::span<const std::string_view> exemplos);

struct PrefixoPontuado {
    std::size_t palavras = 0;  // 0: no prefix scored above 0
    float nota = 0;
};
struct PrefixosPontuados {
    PrefixoPontuado digitar;
    PrefixoPontuado clicar;
};

// The first 1 to min(n - 1, 3) words joined with single blanks, each scored against both verb sets; a tie keeps
// the shorter prefix.
[[nodiscard]] PrefixosPontuados comandos_pontuar_prefixos(const Embeddings& e, std::span<const std::string_view> palavras);

struct IntencaoPontuada {
    std::string_view nome = "nada";
    float nota = 0;
};
[[nodiscard]] IntencaoPontuada comandos_intencao_fixa(const Embeddings& e, std::span<const float> embedding);

// Embeds every example through the cache: the intents' phrases in table order, then the typing verbs, then the
// clicking verbs. Run once the classifier has loaded, so the first command finds them ready.
void comandos_exemplos_aquecer(const Embeddings& e);

}  // namespace qel::comandos
