/*
 * Checks the search over stored news: which titles match a term, and which matches survive the age
 * window, the per-site cap and the result limit. Each test fills a Radar in memory and passes the
 * current time as an argument, so results do not depend on the clock. Titles are compared as
 * ordered lists, which checks selection and order together.
 */
#include "radar/noticias.hpp"

#include <gtest/gtest.h>

#include "radar/radar.hpp"
#include "radar/sitemap.hpp"

namespace qel::radar {
namespace {

constexpr std::int64_t kAgoraNoticias = 1'797'292'800;

std::vector<std::string> titulos(const std::vector<Noticia>& n) {
  std::vector<std::string> t;
  for (const auto& x : n) t.push_back(x.titulo);
  return t;
}

// A one-word or two-word term needs its words in the title, while a three-word term needs two of
// them: "chuva forte recife" matches with two, "chuva granizo recife" fails with one. Matching
// starts at the beginning of a title word, so "Reeleição" does not match. It is looser than a
// plain prefix, because "eleição" and "Eleições" already differ after "eleiç".
TEST(RadarNoticias, PalavrasETitulos) {
  struct Caso {
    const char* nome;
    const char* termo;
    const char* titulo;
    bool combina;
  };
  const Caso casos[] = {
      {"eleição acha Eleições", "eleição", "Eleições municipais têm novo calendário", true},
      {"nunca no meio da palavra", "eleição", "Reeleição em debate", false},
      {"duas palavras: as duas", "chuva são paulo", "Chuva forte em São Paulo", true},
      {"duas palavras: só uma não basta", "chuva recife", "Chuva forte em São Paulo", false},
      {"três palavras: duas bastam", "chuva forte recife", "Chuva forte em São Paulo", true},
      {"três palavras: uma não basta", "chuva granizo recife", "Chuva forte em São Paulo", false},
      {"prefixo conta", "futebol", "Futebolistas protestam", true},
  };
  Radar r;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The single item is dated exactly now, so age cannot remove it and the result size depends on
    // the words alone.
    r.noticias = {{c.titulo, "https://j.exemplo/1", "j.exemplo", kAgoraNoticias}};
    EXPECT_EQ(radar_noticias_buscar(r, c.termo, kAgoraNoticias, 6).size(), c.combina ? 1u : 0u);
  }
}

TEST(RadarNoticias, SoPalavrasVaziasNaoOlhaOArquivo) {
  Radar r;
  r.noticias = {{"Notícias urgentes de hoje", "https://j/1", "j", kAgoraNoticias}};
  // The title contains these words, yet nothing is returned: a term left with no significant word
  // yields no results instead of matching everything.
  EXPECT_TRUE(radar_noticias_buscar(r, "notícias urgente de", kAgoraNoticias, 6).empty());
  EXPECT_TRUE(radar_noticias_buscar(r, "", kAgoraNoticias, 6).empty());
}

TEST(RadarNoticias, OrdemPorSiteJanelaELimite) {
  Radar r;
  r.noticias = {
      {"Greve 1", "https://a/1", "a", kAgoraNoticias - 300},  {"Greve 2", "https://a/2", "a", kAgoraNoticias - 100},
      {"Greve 3", "https://a/3", "a", kAgoraNoticias - 200},  {"Greve 4", "https://b/4", "b", kAgoraNoticias - 250},
      {"Greve velha", "https://c/5", "c", kAgoraNoticias - kJanelaSegundos - 1},
      {"Greve no limite", "https://d/6", "d", kAgoraNoticias - kJanelaSegundos},
  };
  // Site "a" has three matches and keeps its two newest, so Greve 1 (300 s old) is dropped even
  // though the limit of 6 is not reached. The window includes its edge: an age of exactly
  // kJanelaSegundos stays, one second more goes.
  EXPECT_EQ(titulos(radar_noticias_buscar(r, "greve", kAgoraNoticias, 6)),
            (std::vector<std::string>{"Greve 2", "Greve 3", "Greve 4", "Greve no limite"}));

  Radar dez;
  for (int i = 0; i < 10; ++i) {
    // Every item has its own site, so the per-site cap plays no part and only the limit cuts ten
    // matches to six.
    dez.noticias.push_back({"Greve " + std::to_string(i), "https://s/" + std::to_string(i), "s" + std::to_string(i), kAgoraNoticias - i});
  }
  EXPECT_EQ(titulos(radar_noticias_buscar(dez, "greve", kAgoraNoticias, 6)),
            (std::vector<std::string>{"Greve 0", "Greve 1", "Greve 2", "Greve 3", "Greve 4", "Greve 5"}));
  // Same time: store order kept.
  Radar empate;
  empate.noticias = {{"Greve x", "https://x/1", "x", kAgoraNoticias}, {"Greve y", "https://y/1", "y", kAgoraNoticias}};
  EXPECT_EQ(titulos(radar_noticias_buscar(empate, "greve", kAgoraNoticias, 6)), (std::vector<std::string>{"Greve x", "Greve y"}));
}

}  // namespace
}  // namespace qel::radar
