/*
 * Checks how page labels are ranked against what was said: the text both sides are reduced to, the
 * evidence that moves an embedding score, the order of the ranking, and the near ties reported
 * beside the winner. Scores come from hand-made vectors in TabelaEmbeddings, so a difference
 * between product and result is the work of the evidence rules. The ranking refers to labels by
 * their position in the list sent, and the near-tie test feeds such rankings in directly.
 */
#include "comandos/rotulos.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/comum/tabela_embeddings.hpp"

namespace qel::comandos {
namespace {

using testes::TabelaEmbeddings;
using testes::vetor;

// The leading article is looked for again after each removal: "os a o enviar" becomes "a o
// enviar", "o enviar" and then "enviar".
TEST(TextoDeComparacao, ArtigosRetiradosEmPassadas) {
  struct Caso {
    const char* candidato;
    const char* comparacao;
  };
  const Caso casos[] = {
      {"o botão de enviar", "enviar"},  // accents folded before the articles are looked for
      {"Os a o Enviar", "enviar"},      // one pass per article layer
      {"no botao do menu", "menu"},
      {"the button", "button"},
      {"ovo", "ovo"},      // an article must be followed by its blank
      {"o", "o"},
      {"la le on el x", "x"},
      {"entrar em casa", "entrar em casa"},  // only at the start
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.candidato);
    EXPECT_EQ(texto_de_comparacao(c.candidato), c.comparacao);
  }
}

TEST(RanquearRotulos, RegrasDeEvidencia) {
  // Label and candidate embeddings meet at exactly s; the evidence rules then move the score.
  struct Caso {
    const char* nome;
    const char* rotulo;
    const char* candidato;
    float s;
    float nota;
  };
  // Evidence adds 0.2, so 0.5 becomes 0.7, and the total stops at 1. An equal phonetic form sets a
  // floor of 0.9 instead: 0.3 rises to 0.9 but 0.95 stays. "Google" and "gogle" fold to "gugl" and
  // "gogl", one edit apart, which earns the 0.2; two edits earn nothing.
  const Caso casos[] = {
      {"igual: reforço limitado a 1", "Enviar", "enviar", 0.95f, 1.0f},
      {"rótulo contém o candidato", "Enviar agora", "enviar", 0.5f, 0.7f},
      {"candidato contém rótulo de 4 bytes", "menu", "abre o menu principal", 0.5f, 0.7f},
      {"candidato contém rótulo curto: nada", "ir", "ir agora", 0.5f, 0.5f},
      {"artigos fora da comparação", "Enviar", "o botão de enviar", 0.5f, 0.7f},
      {"mesmo começo de palavra", "Configurações", "configurar", 0.4f, 0.6f},
      {"mesma forma fonética: piso", "WhatsApp", "uatsap", 0.3f, 0.9f},
      {"piso não abaixa", "WhatsApp", "uatsap", 0.95f, 0.95f},
      {"formas fonéticas a uma edição", "Google", "gogle", 0.5f, 0.7f},
      {"uma letra a menos", "Mercado", "mrcado", 0.5f, 0.7f},
      {"duas letras a menos", "Mercado", "mrcad", 0.5f, 0.5f},
      {"duas trocas", "Mercado", "marcafo", 0.5f, 0.5f},
      {"uma troca no fim", "Mercado", "merkadu", 0.5f, 0.7f},
      {"formas fora do ASCII", "Łukasz", "łucas", 0.5f, 0.7f},
      {"formas fora do ASCII, longe", "Łukasz", "łyxas", 0.5f, 0.5f},
      {"formas curtas não comparadas", "Cas", "cos", 0.5f, 0.5f},
      {"sem evidência", "Sair", "entrar", 0.5f, 0.5f},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new table for each case, because the same label appears with different values of s.
    TabelaEmbeddings t;
    t.por(chave_embedding(c.rotulo), vetor({{0, c.s}}));
    t.por(chave_embedding(c.candidato), vetor({{0, 1}}));
    const std::vector<std::string> candidatos = {c.candidato}, rotulos = {c.rotulo};
    const auto r = comandos_ranquear_rotulos(t.embeddings(), candidatos, rotulos);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].posicao, 0u);
    EXPECT_FLOAT_EQ(r[0].nota, c.nota);
    // The embedding is the whole candidate's, articles included.
    EXPECT_TRUE(t.pediu(chave_embedding(c.candidato)));
  }
}

// A label's score is its best over the candidates: Sair gets 0.6 from "zebra" and 0.1 from
// "gravar", and keeps 0.6. The words share no evidence, so the scores are the plain products.
TEST(RanquearRotulos, PulosOrdemEstavelEMelhorCandidato) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TabelaEmbeddings t{{"sair", vetor({{0, 0.6f}, {1, 0.1f}})},
                     {"entrar", vetor({{0, 0.6f}})},
                     {"salvar", vetor({{1, 0.8f}})},
                     {"estranho", vetor({{0, nan}})},
                     {"falar com a qel", vetor({{0, 1}})},
                     {"aperte ctrl+shift+espaço", vetor({{0, 1}})},
                     {"zebra", vetor({{0, 1}})},
                     {"gravar", vetor({{1, 1}})}};
  // Positions count every label sent, skipped ones included.
  const std::vector<std::string> rotulos = {"  ", "Sair", "Falar com a Qel", "sem embedding", " Entrar ", "Salvar",
                                            "Estranho", "Aperte Ctrl+Shift+Espaço"};
  // "nenhum" has no vector, and must not stop "gravar" after it from being tried.
  const std::vector<std::string> candidatos = {"zebra", "nenhum", "gravar"};
  const auto r = comandos_ranquear_rotulos(t.embeddings(), candidatos, rotulos);
  std::vector<std::size_t> posicoes;
  std::vector<float> notas;
  for (const auto& p : r) {
    posicoes.push_back(p.posicao);
    notas.push_back(p.nota);
  }
  // Salvar 0.8 (second candidate); Sair and Entrar tie at 0.6 and keep page order; NaN counts as no score.
  EXPECT_EQ(posicoes, (std::vector<std::size_t>{5, 1, 4, 6}));
  // The size is asserted first because the lines below index the list.
  ASSERT_EQ(notas.size(), 4u);
  EXPECT_FLOAT_EQ(notas[0], 0.8f);
  EXPECT_FLOAT_EQ(notas[1], 0.6f);
  EXPECT_FLOAT_EQ(notas[2], 0.6f);
  // A NaN score becomes 0 and the label stays in the ranking, last; left as NaN it would break the
  // ordering the sort relies on.
  EXPECT_FLOAT_EQ(notas[3], 0.0f);
  // The voice control's own labels are never even embedded.
  EXPECT_FALSE(t.pediu("falar com a qel"));
  EXPECT_FALSE(t.pediu("aperte ctrl+shift+espaço"));
  EXPECT_TRUE(comandos_ranquear_rotulos(t.embeddings(), candidatos, std::vector<std::string>{}).empty());
}

TEST(Parecidos, QuaseEmpates) {
  struct Caso {
    const char* nome;
    std::vector<PontuacaoRotulo> ranking;
    std::vector<std::size_t> parecidos;
  };
  // Each score is compared with the first one, and the gap must be under 0.03. In the third case
  // 0.88 is near enough to 0.9, but the fifth entry falls to the limit of three. In the fourth,
  // 0.8 ends the search, so the 0.89 behind it is not reached. The results are label positions,
  // not ranks.
  const Caso casos[] = {
      {"vazio", {}, {}},
      {"um só", {{4, 0.9f}}, {}},
      {"no máximo três", {{0, 0.9f}, {1, 0.9f}, {2, 0.89f}, {3, 0.88f}, {4, 0.88f}}, {1, 2, 3}},
      {"para no primeiro distante", {{7, 0.9f}, {2, 0.89f}, {5, 0.8f}, {6, 0.89f}}, {2}},
      {"0,03 abaixo já não conta", {{1, 0.5f}, {0, 0.47f}}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(comandos_parecidos(c.ranking), c.parecidos);
  }
}

}  // namespace
}  // namespace qel::comandos
