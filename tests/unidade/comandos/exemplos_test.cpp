/*
 * Checks the example phrases and the scoring built on them: the tables' sizes and order, the
 * warm-up, the choice of a command prefix, and the choice of a fixed intent. TabelaEmbeddings
 * takes the model's place: a test registers a vector for each text, runs the function on
 * t.embeddings(), then reads scores or the list of texts asked for. Vectors are given as axis and
 * value pairs, so an expected score is a product that can be worked out by hand.
 */
#include "comandos/exemplos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "base/texto.hpp"
#include "tests/comum/tabela_embeddings.hpp"

namespace qel::comandos {
namespace {

using testes::TabelaEmbeddings;
using testes::vetor;

// The counts add up to 17 + 18 + 45 = 80 examples, and "busca" sits at two places in one list,
// which is where the 79 of the warm-up test comes from.
TEST(ExemplosComandos, Tabelas) {
  EXPECT_EQ(kVerbosDigitar.size(), 17u);
  EXPECT_EQ(kVerbosDigitar[6], "busca");
  EXPECT_EQ(kVerbosDigitar[12], "busca");
  EXPECT_EQ(kVerbosClicar.size(), 18u);
  EXPECT_EQ(kVerbosClicar.back(), "öffne");
  const auto intencoes = intencoes_fixas();
  std::vector<std::string> nomes;
  std::size_t frases = 0;
  for (const auto& i : intencoes) {
    nomes.emplace_back(i.nome);
    frases += i.frases.size();
  }
  EXPECT_EQ(nomes, (std::vector<std::string>{"voltar", "avancar", "rolar_baixo", "rolar_cima", "nova_aba",
                                             "fechar_aba", "parar"}));
  EXPECT_EQ(frases, 45u);
  EXPECT_EQ(intencoes[0].frases.front(), "volta");
  EXPECT_EQ(intencoes[6].frases.back(), "arrête d'écouter");
}

TEST(ExemplosComandos, AquecerNaOrdem) {
  TabelaEmbeddings t;
  for (const auto& i : intencoes_fixas())
    for (auto f : i.frases) t.por(chave_embedding(f), vetor({{0, 1}}));
  for (auto v : kVerbosDigitar) t.por(chave_embedding(v), vetor({{1, 1}}));
  for (auto v : kVerbosClicar) t.por(chave_embedding(v), vetor({{2, 1}}));
  comandos_exemplos_aquecer(t.embeddings());
  std::vector<std::string> esperado;
  for (const auto& i : intencoes_fixas())
    for (auto f : i.frases) esperado.push_back(chave_embedding(f));
  // The count looks at the list while it grows, so the second "busca" finds the first and is left
  // out: 45 + 16 + 18 = 79.
  for (auto v : kVerbosDigitar)
    if (v != "busca" || std::count(esperado.begin(), esperado.end(), "busca") == 0) esperado.push_back(chave_embedding(v));
  for (auto v : kVerbosClicar) esperado.push_back(chave_embedding(v));
  EXPECT_EQ(t.pedidos(), esperado);  // 79 model runs: the second "busca" is a hit
  EXPECT_EQ(t.cache.tamanho(), 79u);
}

TEST(PontuarPrefixos, MelhorPrefixoEEmpates) {
  TabelaEmbeddings t{{"digite", vetor({{0, 1}})},
                     {"search for", vetor({{0, 1}})},
                     {"clica em", vetor({{1, 1}})},
                     // Prefixes as the phrase says them.
                     {"escreva", vetor({{0, 0.95f}})},
                     {"escreva escreva", vetor({{0, 0.95f}})},
                     {"search", vetor({{0, 0.5f}, {1, 0.3f}})},
                     {"clica", vetor({{1, 0.8f}})},
                     {"clica em", vetor({{1, 1}})}};
  const auto e = t.embeddings();
  struct Caso {
    const char* nome;
    std::vector<std::string_view> palavras;
    PrefixoPontuado digitar, clicar;
  };
  // Axis 0 stands for typing and axis 1 for clicking. For "search for gatos", "search" gives 0.5
  // and 0.3, then "search for" gives 1 and 0, so typing takes two words at 1 while clicking keeps
  // one word at 0.3.
  const Caso casos[] = {
      {"empate: o prefixo mais curto", {"escreva", "escreva", "x"}, {1, 0.95f}, {0, 0}},
      {"dois termos melhor que um", {"search", "for", "gatos"}, {2, 1}, {1, 0.3f}},
      {"clicar", {"clica", "em", "enviar"}, {0, 0}, {2, 1}},
      {"uma palavra: nenhum prefixo", {"digite"}, {0, 0}, {0, 0}},
      {"sem embedding: pulado", {"zzz", "digite"}, {0, 0}, {0, 0}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto p = comandos_pontuar_prefixos(e, c.palavras);
    EXPECT_EQ(p.digitar.palavras, c.digitar.palavras);
    EXPECT_FLOAT_EQ(p.digitar.nota, c.digitar.nota);
    EXPECT_EQ(p.clicar.palavras, c.clicar.palavras);
    EXPECT_FLOAT_EQ(p.clicar.nota, c.clicar.nota);
  }
  // At most three words, and never every word of the phrase.
  const std::vector<std::string_view> longa = {"a", "b", "c", "d", "e"};
  (void)comandos_pontuar_prefixos(e, longa);
  // The longest prefix is the smaller of 3 and the word count less one: 3 for these five words, 1
  // for the two below.
  EXPECT_TRUE(t.pediu("a b c"));
  EXPECT_FALSE(t.pediu("a b c d"));
  const std::vector<std::string_view> duas = {"p", "q"};
  (void)comandos_pontuar_prefixos(e, duas);
  EXPECT_FALSE(t.pediu("p q"));
}

TEST(IntencaoFixa, MelhorEEmpateNaOrdemDaTabela) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TabelaEmbeddings t{{"volta", vetor({{0, 1}})}, {"nova aba", vetor({{1, 1}})}, {"fecha essa aba", vetor({{2, nan}})}};
  const auto e = t.embeddings();
  struct Caso {
    const char* nome;
    Embedding frase;
    std::string_view intencao;
    float nota;
  };
  // The search starts from "nada" at 0 and only a strictly higher score replaces it. At 0.9 each,
  // the earlier intent stays; -1 and NaN never beat 0.
  const Caso casos[] = {
      {"empate: voltar vem antes", vetor({{0, 0.9f}, {1, 0.9f}}), "voltar", 0.9f},
      {"nova aba", vetor({{0, 0.2f}, {1, 0.7f}}), "nova_aba", 0.7f},
      {"nada acima de zero", vetor({{0, -1}}), "nada", 0},
      {"NaN ignorado", vetor({{2, 1}}), "nada", 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto i = comandos_intencao_fixa(e, c.frase);
    EXPECT_EQ(i.nome, c.intencao);
    EXPECT_FLOAT_EQ(i.nota, c.nota);
  }
}

}  // namespace
}  // namespace qel::comandos
