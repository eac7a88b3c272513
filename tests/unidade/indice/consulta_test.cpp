#include "indice/consulta.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace qel::indice {
namespace {

TEST(IndiceConsulta, PalavrasDaConsulta) {
  struct Caso {
    const char* texto;
    std::vector<std::string> palavras;
  };
  const Caso casos[] = {
      {"O que é a casa?", {"casa"}},                // short words and the stop word "que" dropped
      {"São Paulo", {"paulo", "sao"}},              // folded, sorted by bytes
      {"de la", {}},
      {"", {}},
      {"CASA casa Casa", {"casa"}},                 // repeats dropped
      {"the and for avec", {}},                     // stop words of several languages
      {"thee pourquoi", {"pourquoi", "thee"}},      // only whole stop words
      {"e-mail 3d 123 ação", {"123", "acao", "mail"}},
      {"\xE6\x97\xA5\xE6\x9C\xAC", {"\xE6\x97\xA5\xE6\x9C\xAC"}},  // 日本: one pair
      {"\xE6\x97\xA5", {}},                                          // 日 alone: no pair
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x9C\xAC\xE8\xAA\x9E"}},
      {"ab\xE6\x97\xA5", {"ab", "b\xE6\x97\xA5"}},  // a mixed run is cut in pairs too
      {"\xED\x95\x9C\xEA\xB5\xAD", {"\xED\x95\x9C\xEA\xB5\xAD"}},  // 한국 (Hangul)
      {"\xE3\x81\x82\xE3\x81\x84", {"\xE3\x81\x82\xE3\x81\x84"}},  // あい (kana)
      {"Ñandú größe", {"gro\xC3\x9F" "e", "nandu"}},                 // ß stays: not a Latin-1 accent
      {"lá,lé;casa!!!azul", {"azul", "casa"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(indice_consulta_palavras(c.texto), c.palavras);
  }
}

TEST(IndiceConsulta, PontuacaoDoExemplo) {
  Pontuacao p;
  p.somar({7, 9});
  p.somar({9});
  const auto r = p.ranquear();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].pagina, 9u);
  EXPECT_EQ(r[0].palavras_casadas, 2u);
  EXPECT_NEAR(r[0].pontos, 0.5 * (1 - 1.0 / 3) + 1 / std::log2(3.0), 1e-12);
  EXPECT_NEAR(r[0].pontos, 0.9643, 1e-4);
  EXPECT_EQ(r[1].pagina, 7u);
  EXPECT_EQ(r[1].palavras_casadas, 1u);
  EXPECT_DOUBLE_EQ(r[1].pontos, 0.5);
}

TEST(IndiceConsulta, ContagemVenceOsPontos) {
  Pontuacao p;
  p.somar({7});           // 7: one word, 1/log2(3) = 0.63 points
  p.somar({1, 2, 3, 9});  // 9 last of a long list
  p.somar({5, 6, 8, 9});
  const auto r = p.ranquear();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].pagina, 9u);
  EXPECT_EQ(r[0].palavras_casadas, 2u);
  EXPECT_LT(r[0].pontos, 0.63);
  EXPECT_EQ(r[1].pagina, 7u);
}

TEST(IndiceConsulta, RepeticaoNaMesmaListaContaDuasVezes) {
  Pontuacao p;
  p.somar({5, 9, 5});
  const auto r = p.ranquear();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].pagina, 5u);
  EXPECT_EQ(r[0].palavras_casadas, 2u);
  const double w = 1 / std::log2(5.0);
  EXPECT_NEAR(r[0].pontos, w + (1 - 2.0 / 4) * w, 1e-12);
}

TEST(IndiceConsulta, EmpatesNaOrdemEmQueApareceram) {
  Pontuacao p;
  p.somar({4});
  p.somar({2});
  p.somar({8});
  const auto r = p.ranquear();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].pagina, 4u);
  EXPECT_EQ(r[1].pagina, 2u);
  EXPECT_EQ(r[2].pagina, 8u);
}

TEST(IndiceConsulta, NoMaximoTrinta) {
  Pontuacao p;
  std::vector<std::uint64_t> lista;
  for (std::uint64_t i = 0; i < 31; ++i) lista.push_back(100 + i);
  p.somar(lista);
  const auto r = p.ranquear();
  ASSERT_EQ(r.size(), kMaxResultados);
  EXPECT_EQ(r.front().pagina, 100u);
  EXPECT_EQ(r.back().pagina, 129u);  // the 31st, with the fewest points, is the one left out
  EXPECT_TRUE(Pontuacao().ranquear().empty());
}

}  // namespace
}  // namespace qel::indice
