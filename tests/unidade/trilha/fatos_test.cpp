/*
 * Checks how the claims of one Wikidata item become the steps of a time line. Small builders write
 * claims in the entity format, and a fixed label map supplies names and descriptions, so no
 * network is involved. The tests follow the three kinds of step: birth and death with their
 * places, dated facts with a phrase for each property, and awards, which are grouped when there
 * are many. The last ones fix the order of the result, the uniqueness of award keys and the form
 * of a valid item id.
 */
#include "trilha/fatos.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "base/enderecos.hpp"
#include "trilha/afirmacoes.hpp"

namespace qel::trilha {
namespace {

using Json = nlohmann::ordered_json;

// Small fictional claim fixtures: item values, time values and qualifier snaks as the entity interface writes them.
Json tempo(const char* t, int precisao) { return Json{{"time", t}, {"precision", precisao}}; }
// The same shape serves as the main value of a claim and as one entry in a qualifier list, so the
// builders below use it for both.
Json snak_tempo(const char* t, int precisao) { return Json{{"datavalue", {{"value", tempo(t, precisao)}}}}; }
Json snak_item(const char* id) { return Json{{"datavalue", {{"value", {{"id", id}}}}}}; }

// The rank defaults to normal; tests pass "deprecated" to show that such a date yields no step and
// plays no part in a divergence.
Json afirmacao_data(const char* t, int precisao, const char* rank = "normal") {
  return Json{{"rank", rank}, {"mainsnak", snak_tempo(t, precisao)}};
}
// Without qualifiers the claim has no date, which is enough for a birth or death place but gives
// no step for the other facts.
Json afirmacao_item(const char* id, Json qualificadores = Json::object(), const char* rank = "normal") {
  return Json{{"rank", rank}, {"mainsnak", snak_item(id)}, {"qualifiers", std::move(qualificadores)}};
}
// Qualifiers holding just a start date, at year precision unless told otherwise. Tests add further
// keys to the returned object.
Json desde(const char* t, int precisao = 9) { return Json{{"P580", Json::array({snak_tempo(t, precisao)})}}; }

// Each entry holds the label and then the description, which becomes the step's summary. Q999 is
// left out on purpose: tests use it as the item with no known label, while Q70 is known but has an
// empty one.
const MapaRotulos kRotulos = {
    {"Q10", {"Vila Serena", "cidade fictícia"}},
    {"Q11", {"Porto Claro", ""}},
    {"Q20", {"Atlético Marinho", "clube fictício"}},
    {"Q30", {"presidente", "cargo"}},
    {"Q31", {"Terra Alta", "país fictício"}},
    {"Q32", {"Assembleia", ""}},
    {"Q40", {"Partido da Aurora", ""}},
    {"Q50", {"Ana Lume", ""}},
    {"Q60", {"primeira travessia", ""}},
    {"Q70", {"", "rótulo vazio"}},
    {"Q80", {"Prêmio Farol", ""}},
    {"Q81", {"Medalha Âncora", ""}},
    {"Q82", {"Láurea Brisa", ""}},
    {"Q83", {"Troféu Maré", ""}},
    {"Q84", {"Ordem do Vento", ""}},
    {"Q85", {"Colar da Serra", ""}},
    {"Q86", {"Placa do Rio", ""}},
    {"Q020", {"Zero à esquerda", ""}},  // ids that are no item ids, labelled so only the id check can skip them
    {"L5", {"Lexema", ""}},
    {"Q5 } UNION {", {"Injeção", ""}},
};

// Returns a pointer into the given vector, so it is valid only while that vector lives unchanged.
// It is null when no step has the key.
const Passo* achar(const std::vector<Passo>& passos, std::string_view chave) {
  for (const Passo& p : passos) {
    if (p.chave == chave) return &p;
  }
  return nullptr;
}

// No server is started: the address is a fixed local one that shows up in the source links, which
// makes them predictable.
struct FatosTrilha : ::testing::Test {
  base::Enderecos enderecos;
  void SetUp() override { enderecos.definir(base::Endereco::wikidata, "http://127.0.0.1:9"); }
};

// The first usable date sets the text, year and order of the step. The doubt then names the
// different texts among the dates that are not deprecated, so 1850 does not appear in it.
TEST_F(FatosTrilha, NascimentoComDivergenciaELugar) {
  Json a;
  a["P569"] = Json::array({afirmacao_data("+1900-01-01T00:00:00Z", 11), afirmacao_data("+1901-00-00T00:00:00Z", 9),
                           afirmacao_data("+1850-00-00T00:00:00Z", 9, "deprecated")});
  a["P19"] = Json::array({afirmacao_item("Q10", Json::object(), "deprecated"), afirmacao_item("Q11")});
  const std::vector<Passo> passos = trilha_fatos_wikidata(enderecos, "Q1", a, kRotulos);
  ASSERT_EQ(passos.size(), 1u);
  const Passo& p = passos[0];
  EXPECT_EQ(p.chave, "Q1:P569");
  EXPECT_EQ(p.quando, "1 jan. 1900");
  EXPECT_EQ(p.duvida, "As fontes divergem: 1 jan. 1900 ou 1901.");
  EXPECT_EQ(p.rotulo, "Nasce");
  EXPECT_EQ(p.titulo, "Nasce em Vila Serena");  // the place's rank is not checked
  EXPECT_EQ(p.resumo, "");
  EXPECT_EQ(p.ano, 1900);
  ASSERT_EQ(p.fontes.size(), 1u);
  EXPECT_EQ(p.fontes[0], (FonteTrilha{"Wikidata", "http://127.0.0.1:9/wiki/Q1"}));
}

TEST_F(FatosTrilha, TabelaDeNascimentoEMorte) {
  struct Caso {
    const char* nome;
    Json afirmacoes;
    // The full list of expected keys, in order. An empty list means that the claims must give no
    // step.
    std::vector<std::string> chaves;
    // Holds just the titles worth checking in that case; a key that is absent here is not
    // compared.
    std::map<std::string, std::string> titulos;
    // An entry with no value demands a step without doubt, whereas a missing entry leaves the
    // doubt unchecked.
    std::map<std::string, std::optional<std::string>> duvidas;
  };
  // Divergence compares the texts shown, not the raw dates: 1980 and May 1980 at year precision
  // both read "1980" and so agree. The differing texts are listed in text order, which puts "1905"
  // before "século XIX" although the century came first. An unreadable first date is passed over,
  // and the next one supplies both date and note. A place never makes a step without a date, and
  // birth comes before death even when the claims arrive the other way round.
  const Caso casos[] = {
      {"mesmo texto não diverge",
       Json{{"P570", Json::array({afirmacao_data("+1980-00-00T00:00:00Z", 9), afirmacao_data("+1980-05-00T00:00:00Z", 9)})}},
       {"Q1:P570"}, {{"Q1:P570", "Morre"}}, {{"Q1:P570", std::nullopt}}},
      {"obsoleta fora do conjunto",
       Json{{"P570", Json::array({afirmacao_data("+1980-00-00T00:00:00Z", 9), afirmacao_data("+1981-00-00T00:00:00Z", 9, "deprecated")})}},
       {"Q1:P570"}, {}, {{"Q1:P570", std::nullopt}}},
      {"só obsoletas: sem passo, diga o que disser P19",
       Json{{"P569", Json::array({afirmacao_data("+1900-00-00T00:00:00Z", 9, "deprecated")})}, {"P19", Json::array({afirmacao_item("Q10")})}},
       {}, {}, {}},
      {"lugar fora do mapa dá só o rótulo",
       Json{{"P569", Json::array({afirmacao_data("+1900-00-00T00:00:00Z", 9)})}, {"P19", Json::array({afirmacao_item("Q999")})}},
       {"Q1:P569"}, {{"Q1:P569", "Nasce"}}, {}},
      {"lugar com rótulo vazio",
       Json{{"P569", Json::array({afirmacao_data("+1900-00-00T00:00:00Z", 9)})}, {"P19", Json::array({afirmacao_item("Q70")})}},
       {"Q1:P569"}, {{"Q1:P569", "Nasce"}}, {}},
      {"primeira data ilegível, segunda lida",
       Json{{"P569", Json::array({afirmacao_data("?", 9), afirmacao_data("+1900-00-00T00:00:00Z", 7)})}},
       {"Q1:P569"}, {}, {{"Q1:P569", "Só se conhece o século."}}},
      {"nota da primeira data some na divergência",
       Json{{"P569", Json::array({afirmacao_data("+1900-00-00T00:00:00Z", 7), afirmacao_data("+1905-00-00T00:00:00Z", 9)})}},
       {"Q1:P569"}, {}, {{"Q1:P569", "As fontes divergem: 1905 ou século XIX."}}},
      {"morte em Porto Claro e ordem das linhas",
       Json{{"P570", Json::array({afirmacao_data("+1980-00-00T00:00:00Z", 9)})}, {"P20", Json::array({afirmacao_item("Q11")})},
            {"P569", Json::array({afirmacao_data("+1900-00-00T00:00:00Z", 9)})}},
       {"Q1:P569", "Q1:P570"}, {{"Q1:P570", "Morre em Porto Claro"}}, {}},
      {"P569 que não é lista", Json{{"P569", afirmacao_data("+1900-00-00T00:00:00Z", 9)}}, {}, {}, {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::vector<Passo> passos = trilha_fatos_wikidata(enderecos, "Q1", c.afirmacoes, kRotulos);
    std::vector<std::string> chaves;
    for (const Passo& p : passos) chaves.push_back(p.chave);
    EXPECT_EQ(chaves, c.chaves);
    for (const auto& [chave, titulo] : c.titulos) EXPECT_EQ(achar(passos, chave)->titulo, titulo);
    for (const auto& [chave, duvida] : c.duvidas) EXPECT_EQ(achar(passos, chave)->duvida, duvida);
  }
}

// A fact takes its date from P580, or from P585 when the first is absent or unreadable, and P582
// closes the interval. Without a start or a point in time there is no step.
TEST_F(FatosTrilha, DatasDosFatos) {
  struct Caso {
    const char* nome;
    Json qualificadores;
    const char* quando;  // null: no step
    double ordem;
    std::optional<std::string> duvida;
  };
  Json intervalo = desde("+1990-00-00T00:00:00Z");
  intervalo["P582"] = Json::array({snak_tempo("+1995-00-00T00:00:00Z", 9)});
  // The end is August 1990 and the start just 1990. Since both fall in one year, the text stays
  // "1990" instead of a range.
  Json mesmo_ano = desde("+1990-00-00T00:00:00Z");
  mesmo_ano["P582"] = Json::array({snak_tempo("+1990-08-00T00:00:00Z", 10)});
  // Each end of the range keeps its own precision: the start shows its month, the end just its
  // century. The order follows the start alone, 1990 + 2/12.
  Json mes_e_ano = desde("+1990-03-00T00:00:00Z", 10);
  mes_e_ano["P582"] = Json::array({snak_tempo("+1995-00-00T00:00:00Z", 7)});
  // The start date has a number where the time text belongs, so it cannot be read and P585
  // decides.
  Json p580_quebrado = Json{{"P580", Json::array({Json{{"datavalue", {{"value", {{"time", 1990}, {"precision", 9}}}}}}})},
                            {"P585", Json::array({snak_tempo("+1993-00-00T00:00:00Z", 9)})}};
  // A P1480 list adds the note on an uncertain source, but only where the date brings no note of
  // its own. The next two fixtures show the limits: a century keeps its own note, and a P1480 that
  // is not a list adds nothing.
  Json incerto = desde("+1990-00-00T00:00:00Z");
  incerto["P1480"] = Json::array({snak_item("Q5727902")});
  Json incerto_seculo = desde("+1990-00-00T00:00:00Z", 7);
  incerto_seculo["P1480"] = Json::array();
  Json p1480_nao_lista = desde("+1990-00-00T00:00:00Z");
  p1480_nao_lista["P1480"] = Json::object();
  const Caso casos[] = {
      {"intervalo com travessão", intervalo, "1990 – 1995", 1990.0, std::nullopt},
      {"fim no mesmo ano", mesmo_ano, "1990", 1990.0, std::nullopt},
      {"início no mês", mes_e_ano, "mar. 1990 – século XX", 1990.0 + 2.0 / 12.0, std::nullopt},
      {"sem P580 nem P585", Json::object(), nullptr, 0, std::nullopt},
      {"P580 ilegível, P585 lido", p580_quebrado, "1993", 1993.0, std::nullopt},
      {"P1480 com precisão do ano", incerto, "1990", 1990.0, std::string(kNotaFonteIncerta)},
      {"P1480 guarda a nota do século", incerto_seculo, "século XX", 1990.0, "Só se conhece o século."},
      {"P1480 que não é lista", p1480_nao_lista, "1990", 1990.0, std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const Json a{{"P54", Json::array({afirmacao_item("Q20", c.qualificadores)})}};
    const std::vector<Passo> passos = trilha_fatos_wikidata(enderecos, "Q1", a, kRotulos);
    // A null text marks a case without a step, so its order and doubt are placeholders that are
    // never compared.
    if (c.quando == nullptr) {
      EXPECT_TRUE(passos.empty());
      continue;
    }
    ASSERT_EQ(passos.size(), 1u);
    EXPECT_EQ(passos[0].chave, "Q1:P54:Q20");
    EXPECT_EQ(passos[0].quando, c.quando);
    EXPECT_EQ(passos[0].ordem, c.ordem);
    EXPECT_EQ(passos[0].duvida, c.duvida);
  }
}

// Each property has its own label and phrase, so a change in wording shows up here row by row. The
// search term is usually the bare item label. For a position, P39, it is the whole title, since
// "Presidente" alone would not say of what.
TEST_F(FatosTrilha, TitulosDeCadaLinha) {
  struct Caso {
    const char* propriedade;
    const char* valor;
    Json qualificadores;
    const char* rotulo;
    const char* titulo;
    const char* termo;
    const char* resumo;
  };
  Json org = desde("+2001-00-00T00:00:00Z");
  org["P642"] = Json::array({snak_item("Q31")});
  // The organisation in P642 has a readable id but no label, while P1001 names one that has. The
  // expected title is still plain "Presidente": the first readable id settles the choice, and a
  // missing label does not send the search on to the next qualifier.
  Json org_desconhecida = desde("+2001-00-00T00:00:00Z");
  org_desconhecida["P642"] = Json::array({snak_item("Q999")});
  org_desconhecida["P1001"] = Json::array({snak_item("Q31")});
  // Here the id in P2389 is a number and cannot be read, so the search does go on and P1001
  // supplies "Assembleia".
  Json org_p1001 = desde("+2001-00-00T00:00:00Z");
  org_p1001["P2389"] = Json::array({Json{{"datavalue", {{"value", {{"id", 5}}}}}}});
  org_p1001["P1001"] = Json::array({snak_item("Q32")});
  const Json ano = desde("+2001-00-00T00:00:00Z");
  // The organisation is added to positions alone: the P463 row carries the same P642 qualifier,
  // yet its title does not mention it. Titles that open with the item label get a capital, as in
  // "Primeira travessia", while the term keeps the label as written.
  const Caso casos[] = {
      {"P54", "Q20", ano, "Jogou em", "Jogou em Atlético Marinho", "Atlético Marinho", "clube fictício"},
      {"P39", "Q30", org, "Cargo", "Presidente · Terra Alta", "Presidente · Terra Alta", "cargo"},
      {"P39", "Q30", org_desconhecida, "Cargo", "Presidente", "Presidente", "cargo"},
      {"P39", "Q30", org_p1001, "Cargo", "Presidente · Assembleia", "Presidente · Assembleia", "cargo"},
      {"P39", "Q30", ano, "Cargo", "Presidente", "Presidente", "cargo"},
      {"P102", "Q40", ano, "Partido", "Filia-se ao Partido da Aurora", "Partido da Aurora", ""},
      {"P108", "Q20", ano, "Trabalhou em", "Trabalhou em Atlético Marinho", "Atlético Marinho", "clube fictício"},
      {"P69", "Q11", ano, "Estudou em", "Estudou em Porto Claro", "Porto Claro", ""},
      {"P463", "Q32", org, "Membro de", "Membro de Assembleia", "Assembleia", ""},
      {"P26", "Q50", ano, "Casou com", "Casa com Ana Lume", "Ana Lume", ""},
      {"P793", "Q60", ano, "Marco", "Primeira travessia", "primeira travessia", ""},
  };
  for (const Caso& c : casos) {
    // P39 fills several rows, so the title is added to tell them apart in a failure message.
    SCOPED_TRACE(std::string(c.propriedade) + " " + c.titulo);
    const Json a{{c.propriedade, Json::array({afirmacao_item(c.valor, c.qualificadores)})}};
    const std::vector<Passo> passos = trilha_fatos_wikidata(enderecos, "Q1", a, kRotulos);
    ASSERT_EQ(passos.size(), 1u);
    // Item, property and value together form the key.
    EXPECT_EQ(passos[0].chave, std::string("Q1:") + c.propriedade + ":" + c.valor);
    EXPECT_EQ(passos[0].rotulo, c.rotulo);
    EXPECT_EQ(passos[0].titulo, c.titulo);
    EXPECT_EQ(passos[0].termo, c.termo);
    EXPECT_EQ(passos[0].resumo, c.resumo);
    EXPECT_EQ(passos[0].fontes, (std::vector<FonteTrilha>{{"Wikidata", "http://127.0.0.1:9/wiki/Q1"}}));
  }
}

TEST_F(FatosTrilha, AfirmacoesQueNaoDaoPasso) {
  const Json ano = desde("+2001-00-00T00:00:00Z");
  // A claim whose id is a number instead of text; its date is fine, so the id alone must be what
  // rules it out.
  const Json sem_id{{"rank", "normal"}, {"mainsnak", {{"datavalue", {{"value", {{"id", 20}}}}}}}, {"qualifiers", ano}};
  // Eight claims share the same good date, and seven fail for one reason each: a deprecated rank,
  // no label, an empty label, an id that is not text, or an id of the wrong form.
  const Json a{{"P54", Json::array({afirmacao_item("Q20", ano, "deprecated"), afirmacao_item("Q999", ano),
                                    afirmacao_item("Q70", ano), sem_id, afirmacao_item("Q020", ano), afirmacao_item("L5", ano),
                                    afirmacao_item("Q5 } UNION {", ano), afirmacao_item("Q20", ano, "preferred")})}};
  const std::vector<Passo> passos = trilha_fatos_wikidata(enderecos, "Q1", a, kRotulos);
  ASSERT_EQ(passos.size(), 1u);  // only the preferred claim with a known label
  EXPECT_EQ(passos[0].chave, "Q1:P54:Q20");
  // An empty label map leaves birth and death only, without places.
  const Json vida{{"P569", Json::array({afirmacao_data("+1900-00-00T00:00:00Z", 9)})},
                  {"P19", Json::array({afirmacao_item("Q10")})},
                  {"P54", Json::array({afirmacao_item("Q20", ano)})}};
  const std::vector<Passo> so_vida = trilha_fatos_wikidata(enderecos, "Q1", vida, {});
  ASSERT_EQ(so_vida.size(), 1u);
  EXPECT_EQ(so_vida[0].titulo, "Nasce");
  // A list in place of the claims object gives an empty result, not an error.
  EXPECT_TRUE(trilha_fatos_wikidata(enderecos, "Q1", Json::array(), kRotulos).empty());
}

// Builds the P166 claims in the order given, each dated to the day through P585. The same id may
// be listed more than once.
Json premios(std::initializer_list<std::pair<const char*, const char*>> itens) {
  Json lista = Json::array();
  for (const auto& [id, data] : itens) lista.push_back(afirmacao_item(id, Json{{"P585", Json::array({snak_tempo(data, 11)})}}));
  return Json{{"P166", lista}};
}

// Puts the steps in time order before a test picks them by position, since the function itself
// returns them in another order. The sort is stable, so steps with equal order keep their places.
std::vector<Passo> ordenados(std::vector<Passo> passos) {
  std::stable_sort(passos.begin(), passos.end(), [](const Passo& a, const Passo& b) { return a.ordem < b.ordem; });
  return passos;
}

// With five awards in all, grouping goes by year and needs at least three in the same one. 1921
// has three and becomes one step; 1930 has two, which stay separate.
TEST_F(FatosTrilha, PremiosPorAno) {
  const std::vector<Passo> passos = ordenados(trilha_fatos_wikidata(enderecos, 
      "Q1", premios({{"Q81", "+1921-12-10T00:00:00Z"}, {"Q80", "+1921-03-01T00:00:00Z"}, {"Q82", "+1921-06-01T00:00:00Z"},
                     {"Q83", "+1930-01-02T00:00:00Z"}, {"Q84", "+1930-01-01T00:00:00Z"}}),
      kRotulos));
  ASSERT_EQ(passos.size(), 3u);
  const Passo& grupo = passos[0];
  EXPECT_EQ(grupo.chave, "Q1:P166:1921");
  EXPECT_EQ(grupo.quando, "1921");
  // The group sorts at the end of its year. Even 31 December comes before it, as 11/12 + 31/400 is
  // about 0.994.
  EXPECT_EQ(grupo.ordem, 1921.999);
  EXPECT_EQ(grupo.ano, 1921);
  EXPECT_EQ(grupo.rotulo, "Prêmios");
  EXPECT_EQ(grupo.titulo, "Recebe 3 prêmios e condecorações");
  EXPECT_EQ(grupo.duvida, std::nullopt);
  // Listed by date, not in the order of the claims: March, June, then December. The group covers a
  // single year, so the entries carry no dates.
  EXPECT_EQ(grupo.itens, (std::vector<std::string>{"Prêmio Farol", "Láurea Brisa", "Medalha Âncora"}));
  // Two in one year: two single steps, keyed by the folded label.
  EXPECT_EQ(passos[1].chave, "Q1:P166:ordem do vento");
  EXPECT_EQ(passos[1].quando, "1 jan. 1930");
  EXPECT_EQ(passos[1].rotulo, "Prêmio");
  EXPECT_EQ(passos[1].titulo, "Recebe Ordem do Vento");
  // Folding drops accents and capitals, so "Troféu Maré" becomes "trofeu mare" in the key.
  EXPECT_EQ(passos[2].chave, "Q1:P166:trofeu mare");
  EXPECT_TRUE(passos[2].itens.empty());
}

// Six is the largest count that still avoids grouping by decade. All six awards fall in the 1920s,
// but in different years, so each remains a step of its own.
TEST_F(FatosTrilha, SeisPremiosSeisPassos) {
  const std::vector<Passo> passos = trilha_fatos_wikidata(enderecos, 
      "Q1", premios({{"Q80", "+1921-01-01T00:00:00Z"}, {"Q81", "+1922-01-01T00:00:00Z"}, {"Q82", "+1923-01-01T00:00:00Z"},
                     {"Q83", "+1924-01-01T00:00:00Z"}, {"Q84", "+1925-01-01T00:00:00Z"}, {"Q85", "+1926-01-01T00:00:00Z"}}),
      kRotulos);
  ASSERT_EQ(passos.size(), 6u);
  for (const Passo& p : passos) EXPECT_EQ(p.rotulo, "Prêmio");
}

// The seventh award switches the grouping from years to decades. The 1920s and 1940s have three
// awards each and become groups, keyed by "d" and the first year of the decade.
TEST_F(FatosTrilha, SetePremiosPorDecada) {
  const std::vector<Passo> passos = ordenados(trilha_fatos_wikidata(enderecos, 
      "Q1", premios({{"Q80", "+1925-01-01T00:00:00Z"}, {"Q81", "+1921-12-10T00:00:00Z"}, {"Q82", "+1923-01-01T00:00:00Z"},
                     {"Q83", "+1941-01-01T00:00:00Z"}, {"Q84", "+1944-01-01T00:00:00Z"}, {"Q85", "+1944-05-01T00:00:00Z"},
                     {"Q86", "+1950-07-01T00:00:00Z"}}),
      kRotulos));
  ASSERT_EQ(passos.size(), 3u);
  EXPECT_EQ(passos[0].chave, "Q1:P166:d1920");
  EXPECT_EQ(passos[0].quando, "1921 – 1925");
  // The order comes from the earliest year in the group, 1921, and not from the last one shown,
  // 1925.
  EXPECT_EQ(passos[0].ordem, 1921.999);
  EXPECT_EQ(passos[0].titulo, "Recebe 3 prêmios e condecorações");
  // A decade spans several years, so here each entry shows its own date after the name.
  EXPECT_EQ(passos[0].itens, (std::vector<std::string>{"Medalha Âncora (10 dez. 1921)", "Láurea Brisa (1 jan. 1923)",
                                                       "Prêmio Farol (1 jan. 1925)"}));
  EXPECT_EQ(passos[1].chave, "Q1:P166:d1940");
  EXPECT_EQ(passos[1].quando, "1941 – 1944");
  EXPECT_EQ(passos[2].chave, "Q1:P166:placa do rio");  // a decade with one award: a single step
  EXPECT_EQ(passos[2].quando, "1 jul. 1950");

  // One decade whose records all share a year shows that year alone.
  const std::vector<Passo> um_ano = trilha_fatos_wikidata(enderecos, 
      "Q1", premios({{"Q80", "+1931-01-01T00:00:00Z"}, {"Q81", "+1931-02-01T00:00:00Z"}, {"Q82", "+1931-03-01T00:00:00Z"},
                     {"Q83", "+1931-04-01T00:00:00Z"}, {"Q84", "+1931-05-01T00:00:00Z"}, {"Q85", "+1931-06-01T00:00:00Z"},
                     {"Q86", "+1931-07-01T00:00:00Z"}}),
      kRotulos);
  ASSERT_EQ(um_ano.size(), 1u);
  EXPECT_EQ(um_ano[0].quando, "1931");
  EXPECT_EQ(um_ano[0].titulo, "Recebe 7 prêmios e condecorações");
}

TEST_F(FatosTrilha, MesmoPremioEmDoisAnosTemChavesDistintas) {
  // Regression: both awards folded to one key, and the time line, keyed on it, showed only one of them.
  const std::vector<Passo> passos = ordenados(trilha_fatos_wikidata(enderecos, 
      "Q1", premios({{"Q80", "+1921-01-01T00:00:00Z"}, {"Q80", "+1935-01-01T00:00:00Z"}, {"Q80", "+1935-06-01T00:00:00Z"}}),
      kRotulos));
  // Three awards in all keep the grouping by year, and 1935 has just two, so each award stays a
  // single step and needs its own key.
  ASSERT_EQ(passos.size(), 3u);
  EXPECT_EQ(passos[0].chave, "Q1:P166:premio farol");  // the first keeps the key votes may already name
  // A repeated name gets the year added to its key. When that is taken too, as for the second
  // award of 1935, a counter starting at 2 follows.
  EXPECT_EQ(passos[1].chave, "Q1:P166:premio farol:1935");
  EXPECT_EQ(passos[2].chave, "Q1:P166:premio farol:1935:2");
}

// The claims are inserted in the reverse of the expected order, and the ordered JSON type keeps
// them that way, so the result cannot simply follow its input. Birth and death come first, then
// the facts in a fixed order of properties, then the awards.
TEST_F(FatosTrilha, OrdemDoResultado) {
  Json a = premios({{"Q80", "+1990-01-01T00:00:00Z"}});
  a["P793"] = Json::array({afirmacao_item("Q60", desde("+1950-00-00T00:00:00Z"))});
  a["P26"] = Json::array({afirmacao_item("Q50", desde("+1960-00-00T00:00:00Z"))});
  // Within one property the order of the claims stands: the 1970 step precedes the 1940 one,
  // because the function does not sort by date.
  a["P54"] = Json::array({afirmacao_item("Q20", desde("+1970-00-00T00:00:00Z")), afirmacao_item("Q11", desde("+1940-00-00T00:00:00Z"))});
  a["P570"] = Json::array({afirmacao_data("+2000-00-00T00:00:00Z", 9)});
  a["P569"] = Json::array({afirmacao_data("+1930-00-00T00:00:00Z", 9)});
  std::vector<std::string> chaves;
  for (const Passo& p : trilha_fatos_wikidata(enderecos, "Q1", a, kRotulos)) chaves.push_back(p.chave);
  EXPECT_EQ(chaves, (std::vector<std::string>{"Q1:P569", "Q1:P570", "Q1:P54:Q20", "Q1:P54:Q11", "Q1:P26:Q50", "Q1:P793:Q60",
                                              "Q1:P166:premio farol"}));
}

// The whole text must match: a capital Q, then digits that do not start with zero. Even a line
// feed or a brace after a good id makes it invalid, so an accepted id holds nothing but those
// characters.
TEST(IdDeItem, SoQSeguidoDeDigitos) {
  struct Caso {
    const char* id;
    bool valido;
  };
  const Caso casos[] = {{"Q1", true},  {"Q42", true},  {"Q1234567890", true}, {"Q0", false},  {"Q01", false},
                        {"Q", false},  {"", false},    {"q42", false},        {"P31", false}, {"Q4 2", false},
                        {"Q42\n", false}, {"Q42}", false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(trilha_id_de_item_valido(c.id), c.valido);
  }
}

}  // namespace
}  // namespace qel::trilha
