/*
 * Pins the exact JSON text that trails, steps and contexts turn into. A whole trail or a single
 * step is written with its fields in a fixed order, while the live events carry the same data with
 * sorted keys, a phase name and the request number. The tests compare dumped text because parsed
 * objects would hide a change in key order. They also fix how absent values and ordering numbers
 * are written.
 */
#include "trilha/json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>

namespace qel::trilha {
namespace {

// The fields ano and termo are filled on purpose: they serve the program internally and must not
// appear in the JSON. The odd text in termo is easy to search for in the output.
Passo passo_minimo() {
  Passo p;
  p.chave = "Q1:P569";
  p.quando = "1950";
  p.ordem = 1950.0;
  p.rotulo = "Nasce";
  p.titulo = "Nasce";
  p.ano = 1950;
  p.termo = "segredo-interno";
  return p;
}

// The image is left unset, so the expected texts show it as null.
Trilha trilha_minima() {
  Trilha t;
  t.tipo = "pessoa";
  t.id = "Q1";
  t.titulo = "Fulana de Tal";
  t.descricao = "personagem fictícia";
  t.artigo = "Fulana de Tal";
  t.artigo_url = "https://pt.wikipedia.org/wiki/Fulana_de_Tal";
  t.fontes = {{"Wikipédia", "https://pt.wikipedia.org/wiki/Fulana_de_Tal"}};
  return t;
}

// Every optional field of the step is filled here, so the text fixes the place of each key and the
// shape of the nested photo and sources.
TEST(TrilhaJson, ResultadoNaOrdemDosCampos) {
  Trilha t = trilha_minima();
  Passo p = passo_minimo();
  p.foto = Credito{"https://img/a.jpg", "Autora", "CC BY 4.0", "https://commons/a"};
  p.secao = 3;
  p.secao_nome = "Carreira";
  p.duvida = "Só se conhece a década.";
  p.itens = {"um", "dois"};
  p.fontes = {{"Wikidata", "https://www.wikidata.org/wiki/Q1"}};
  t.passos = {p};
  EXPECT_EQ(trilha_json(t).dump(),
            R"({"tipo":"pessoa","id":"Q1","titulo":"Fulana de Tal","descricao":"personagem fictícia",)"
            R"("artigo":"Fulana de Tal","artigo_url":"https://pt.wikipedia.org/wiki/Fulana_de_Tal","imagem":null,)"
            R"("passos":[{"chave":"Q1:P569","quando":"1950","ordem":1950.0,"rotulo":"Nasce","titulo":"Nasce","resumo":"",)"
            R"("foto":{"url":"https://img/a.jpg","autor":"Autora","licenca":"CC BY 4.0","pagina":"https://commons/a"},)"
            R"("secao":3,"secao_nome":"Carreira","fontes":[{"nome":"Wikidata","url":"https://www.wikidata.org/wiki/Q1"}],)"
            R"("duvida":"Só se conhece a década.","itens":["um","dois"]}],)"
            R"("fontes":[{"nome":"Wikipédia","url":"https://pt.wikipedia.org/wiki/Fulana_de_Tal"}]})");
}

// An absent value keeps its key and is written as null, an empty list as [] and an empty summary
// as "". A reader can thus count on the same keys in each step.
TEST(TrilhaJson, AusentesComoNullEInternosNunca) {
  const std::string texto = passo_json(passo_minimo()).dump();
  EXPECT_EQ(texto,
            R"({"chave":"Q1:P569","quando":"1950","ordem":1950.0,"rotulo":"Nasce","titulo":"Nasce","resumo":"",)"
            R"("foto":null,"secao":null,"secao_nome":null,"fontes":[],"duvida":null,"itens":[]})");
  EXPECT_EQ(texto.find("segredo-interno"), std::string::npos);
  // The search is for the quoted key, since the number 1950 rightly appears in quando and ordem.
  EXPECT_EQ(texto.find("\"ano\""), std::string::npos);
  EXPECT_EQ(trilha_json(std::optional<Trilha>()).dump(), "null");
  EXPECT_EQ(contexto_json(std::optional<Contexto>()).dump(), "null");
  EXPECT_EQ(contexto_json(Contexto{"texto", std::nullopt, "dúvida", "https://x/y"}).dump(),
            R"({"texto":"texto","imagem":null,"duvida":"dúvida","url":"https://x/y"})");
}

// Whole numbers keep their ".0", so ordem always reads as a floating-point number. JSON has no
// form for NaN or the infinities, and these become null.
TEST(TrilhaJson, OrdemComoNumero) {
  struct Caso {
    double ordem;
    const char* texto;
  };
  const Caso casos[] = {
      {1950.0, "1950.0"},
      {1952.1941666666667, "1952.1941666666667"},
      {-500.0, "-500.0"},
      {1921.999, "1921.999"},
      {0.0, "0.0"},
      {1e21, "1e+21"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    Passo p = passo_minimo();
    p.ordem = c.ordem;
    EXPECT_EQ(passo_json(p)["ordem"].dump(), c.texto);
    // The event path builds its own object with sorted keys, so the number is checked there as
    // well.
    EXPECT_EQ(trilha_evento_json(1, PassosTrilha{{p}})["passos"][0]["ordem"].dump(), c.texto);
  }
}

TEST(TrilhaJson, OrdemMaisCurtaQueReLe) {
  // Ordering values are years plus month and day fractions; the text must be the shortest that reads back.
  std::mt19937_64 gerador(7);
  std::uniform_int_distribution<int> ano(-3000, 2100), mes(0, 12), dia(0, 31);
  for (int i = 0; i < 20000; ++i) {
    const double m = mes(gerador) == 0 ? 1 : mes(gerador);
    // For example, year 1952, month 3 and day 11 give 1952 + 2/12 + 11/400, about 1952.19417.
    const double v = (ano(gerador) + (m - 1) / 12.0) + dia(gerador) / 400.0;
    const std::string texto = nlohmann::json(v).dump();
    // The comparison is exact on purpose: a text that is merely close could change the order of
    // two steps after reading.
    ASSERT_EQ(std::stod(texto), v) << texto;
    char curto[64];
    // Without a format argument, to_chars gives the shortest text that reads back to the same
    // value. It writes no terminating zero, so the string is built from the two pointers.
    const auto r = std::to_chars(curto, curto + sizeof curto, v);
    std::string esperado(curto, r.ptr);
    // For 1950 to_chars writes "1950" but the JSON has "1950.0". A text with a point or an
    // exponent is already marked as a floating-point number and stays as it is.
    if (esperado.find_first_of(".e") == std::string::npos) esperado += ".0";
    ASSERT_EQ(texto, esperado);
  }
}

// The type of the update selects the phase: the header gives "inicio", the others "passos" and
// "fotos". Keys are sorted at every level, also inside steps and credits. The header keeps an
// empty list of steps, because the steps travel in their own event.
TEST(TrilhaJson, EventoComChavesOrdenadas) {
  Trilha t = trilha_minima();
  const std::string cabecalho = trilha_evento_json(42, CabecalhoTrilha{t}).dump();
  EXPECT_EQ(cabecalho,
            R"({"cabecalho":{"artigo":"Fulana de Tal","artigo_url":"https://pt.wikipedia.org/wiki/Fulana_de_Tal",)"
            R"("descricao":"personagem fictícia","fontes":[{"nome":"Wikipédia","url":"https://pt.wikipedia.org/wiki/Fulana_de_Tal"}],)"
            R"("id":"Q1","imagem":null,"passos":[],"tipo":"pessoa","titulo":"Fulana de Tal"},"fase":"inicio","pedido":42})");

  EXPECT_EQ(trilha_evento_json(7, PassosTrilha{{passo_minimo()}}).dump(),
            R"({"fase":"passos","passos":[{"chave":"Q1:P569","duvida":null,"fontes":[],"foto":null,"itens":[],)"
            R"("ordem":1950.0,"quando":"1950","resumo":"","rotulo":"Nasce","secao":null,"secao_nome":null,"titulo":"Nasce"}],"pedido":7})");

  FotosTrilha fotos;
  // Photos go out as pairs of step key and credit in a list, so they keep the order given here.
  fotos.fotos = {{"Q1:P569", Credito{"u1", "a1", "l1", "p1"}}, {"Q1:P570", Credito{"u2", "a2", "l2", "p2"}}};
  // The largest 64-bit number must come out digit for digit; passing through a double would round
  // it to 18446744073709551616.
  EXPECT_EQ(trilha_evento_json(std::numeric_limits<std::uint64_t>::max(), fotos).dump(),
            R"({"fase":"fotos","fotos":[["Q1:P569",{"autor":"a1","licenca":"l1","pagina":"p1","url":"u1"}],)"
            R"(["Q1:P570",{"autor":"a2","licenca":"l2","pagina":"p2","url":"u2"}]],"pedido":18446744073709551615})");
}

}  // namespace
}  // namespace qel::trilha
