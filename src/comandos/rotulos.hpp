#pragma once
// Ranking the clickable texts of a page against what the user said. A label scores the embeddings' similarity to
// the best candidate text, raised by text evidence (one contains the other, a common word beginning, a common
// phonetic form, phonetic forms one edit apart), so a label is found whether it is said in other words or
// mispronounced.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comandos/embeddings.hpp"

namespace qel::comandos {

inline constexpr float kReforcoEvidencia = 0.2f;
inline constexpr float kPisoFonetico = 0.9f;
inline constexpr std::size_t kDistanciaFoneticaMaxima = 2;  // strictly below counts as the same word
inline constexpr std::size_t kCaracteresComparados = 4;
inline constexpr float kQuaseEmpate = 0.03f;
inline constexpr std::size_t kMaxParecidos = 3;

struct AlvoPreparado {
    std::shared_ptr<const Embedding> embedding;  // of the whole candidate, articles included
    std::string comparacao;                      // folded, leading articles stripped
};

struct PontuacaoRotulo {
    std::size_t posicao = 0;  // in the page's list, counting every label sent
    float nota = 0;
};

// The candidate folded with busca_sem_acentos, then stripped of leading articles ("o ", "botao de ", "the "...)
// in passes until a pass removes nothing.
[[nodiscard]] std::string texto_de_comparacao(std::string_view candidato);

// The voice control's own button and hint are never click targets (folded label given).
[[nodiscard]] bool rotulo_ignorado(std::string_view rotulo_dobrado);

// Every label that is not empty, not ignored and has an embedding, scored against the candidates that have one;
// best first, equal scores in page order.
[[nodiscard]] std::vector<PontuacaoRotulo> comandos_ranquear_rotulos(const Embeddings& e, std::span<const std::string> candidatos,
                                                                     std::span<const std::string> rotulos);

// Positions of the entries after the first (at most three) that lie less than 0.03 below it, stopping at the
// first that does not.
[[nodiscard]] std::vector<std::size_t> comandos_parecidos(std::span<const PontuacaoRotulo> ranking);

// The first three entries as (label as the page sent it, score), for the trace.
[[nodiscard]] std::vector<std::pair<std::string, float>> rotulos_para_rastro(std::span<const PontuacaoRotulo> ranking,
                                                                             std::span<const std::string> rotulos);

}  // namespace qel::comandos
