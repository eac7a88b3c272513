#include "comandos/embeddings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/comum/tabela_embeddings.hpp"

namespace qel::comandos {
namespace {

using testes::TabelaEmbeddings;
using testes::vetor;

TEST(EmbeddingCache, ChaveAparadaEMinuscula) {
  TabelaEmbeddings t{{"nova aba", vetor({{0, 1}})}, {"ação rápida", vetor({{1, 1}})}};
  const auto e = t.embeddings();
  EXPECT_EQ(comandos_embedding_cache(e, "  Nova Aba \t"), vetor({{0, 1}}));
  EXPECT_EQ(comandos_embedding_cache(e, "nova aba"), vetor({{0, 1}}));
  EXPECT_EQ(comandos_embedding_cache(e, "AÇÃO RÁPIDA"), vetor({{1, 1}}));  // Unicode lower case
  EXPECT_EQ(t.cache.tamanho(), 2u);
  // The model sees the key, never the text as spoken; the second lookup is a hit.
  EXPECT_EQ(t.pedidos(), (std::vector<std::string>{"nova aba", "ação rápida"}));
  EXPECT_EQ(chave_embedding("\u00a0 Olá\n"), "olá");
}

TEST(EmbeddingCache, NadaNuncaGuardado) {
  TabelaEmbeddings t;
  const auto e = t.embeddings();
  EXPECT_FALSE(comandos_embedding_cache(e, "desconhecido").has_value());
  EXPECT_FALSE(comandos_embedding_cache(e, "desconhecido").has_value());
  EXPECT_EQ(t.pedidos().size(), 2u);  // asked again: a failure is not remembered
  EXPECT_EQ(t.cache.tamanho(), 0u);
  // An empty or blank text never reaches the model.
  EXPECT_FALSE(comandos_embedding_cache(e, "").has_value());
  EXPECT_FALSE(comandos_embedding_cache(e, " \t\n").has_value());
  EXPECT_EQ(t.pedidos().size(), 2u);
}

TEST(EmbeddingCache, EsvaziadoAlemDoLimite) {
  CacheEmbeddings cache;
  for (std::size_t i = 0; i <= kMaxEntradasCache; ++i) cache.inserir("t" + std::to_string(i), {1.0f});
  EXPECT_EQ(cache.tamanho(), kMaxEntradasCache + 1);  // 4,000 entries found: not yet emptied
  cache.inserir("t0", {2.0f});                         // replacing also finds more than 4,000: emptied first
  EXPECT_EQ(cache.tamanho(), 1u);
  ASSERT_NE(cache.procurar("t0"), nullptr);
  EXPECT_EQ(*cache.procurar("t0"), Embedding{2.0f});
  EXPECT_EQ(cache.procurar("t1"), nullptr);
  EXPECT_EQ(kMaxEntradasCache, 4000u);
}

TEST(EmbeddingCache, InsercaoSubstitui) {
  CacheEmbeddings cache;
  EXPECT_EQ(cache.procurar("x"), nullptr);  // no map yet
  cache.inserir("x", {1.0f});
  cache.inserir("x", {3.0f});
  EXPECT_EQ(cache.tamanho(), 1u);
  ASSERT_NE(cache.procurar("x"), nullptr);
  EXPECT_EQ(*cache.procurar("x"), Embedding{3.0f});
}

TEST(SimilaridadeEmbeddings, ProdutoInternoNoMenorComprimento) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FLOAT_EQ(similaridade_embeddings(Embedding{1, 2, 3}, Embedding{4, 5}), 14.0f);
  EXPECT_FLOAT_EQ(similaridade_embeddings(Embedding{0.6f, 0.8f}, Embedding{0.6f, 0.8f}), 1.0f);
  EXPECT_FLOAT_EQ(similaridade_embeddings(Embedding{}, Embedding{1}), 0.0f);
  EXPECT_TRUE(std::isnan(similaridade_embeddings(Embedding{nan}, Embedding{1})));
}

}  // namespace
}  // namespace qel::comandos
