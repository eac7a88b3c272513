/*
 * Checks the functions that decide whether a Wikidata item is a process and that turn its
 * discoveries and dated parts into timeline steps. Small builders write the canned replies:
 * entidade for the claims that the process test reads, and linha with resultados for SPARQL
 * answers. Both queries go to the same path, so handlers tell them apart by the query text. Most
 * rows are chosen to break one rule each, and the count of steps then shows which survived.
 */
#include "trilha/partes.hpp"

#include "wikimedia_falsa.hpp"

namespace qel::trilha {
namespace {

struct PartesTrilha : testes::WikimediaFalsa {};

// Claims of fictional items, as wbgetentities gives them: only P31 and P279.
std::string entidade(const std::string& id, std::vector<std::string> p31, std::vector<std::string> p279) {
  auto afirmacoes = [](const std::vector<std::string>& ids) {
    nlohmann::json lista = nlohmann::json::array();
    for (const std::string& i : ids) lista.push_back({{"mainsnak", {{"datavalue", {{"value", {{"id", i}}}}}}}});
    return lista;
  };
  return nlohmann::json{{"entities", {{id, {{"claims", {{"P31", afirmacoes(p31)}, {"P279", afirmacoes(p279)}}}}}}}}.dump();
}

TEST_F(PartesTrilha, TesteDeProcesso) {
  // The rule under test: follow P31 from the subject itself, then only P279 from class to class,
  // within a limit. Q20 reaches its target through Q21, which takes a second lookup. Q30 fails
  // because a subclass of "process" is not an instance of one. On the way up from Q40, the P31 of
  // Q41 must not count.
  por_parametro("/wikidata/w/api.php", "ids",
                {{"Q10", entidade("Q10", {"Q3249551"}, {})},           // its own P31 is "process"
                 {"Q20", entidade("Q20", {"Q21"}, {})},                // instance of a class ...
                 {"Q21", entidade("Q21", {}, {"Q2996394"})},           // ... that is a biological process
                 {"Q30", entidade("Q30", {}, {"Q3249551"})},           // only a subclass of "process"
                 {"Q40", entidade("Q40", {"Q41"}, {})},
                 {"Q41", entidade("Q41", {"Q3249551"}, {"Q42"})},      // "process" through P31 past level 0
                 {"Q42", entidade("Q42", {}, {"Q43"})},
                 {"Q43", entidade("Q43", {}, {"Q44"})},
                 {"Q44", entidade("Q44", {}, {"Q2996394"})}});         // four steps up: too far
  struct Caso {
    const char* id;
    bool processo;
  };
  // Q99 has no entry in the table above, so it stands for an item whose claims cannot be read, and
  // the answer is false.
  for (const Caso& c : {Caso{"Q10", true}, Caso{"Q20", true}, Caso{"Q30", false}, Caso{"Q40", false}, Caso{"Q99", false}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(trilha_e_processo(enderecos, c.id), c.processo);
  }
}

TEST_F(PartesTrilha, IdVazioNaoPergunta) {
  const ResultadoPartes r = trilha_wikidata_partes(enderecos, "");
  EXPECT_TRUE(r.descobertas.empty());
  EXPECT_TRUE(r.partes.empty());
  EXPECT_FALSE(r.e_processo);
  // A string that is not one plain item id also ends the call before any request, as the empty log
  // shows.
  EXPECT_FALSE(trilha_e_processo(enderecos, "Q1 | Q2"));
  EXPECT_TRUE(feitos().empty());
}

// A name left out of the map is an unbound variable in that row. Entity addresses are marked
// "literal" too, so these tests hold only if the reader goes by the value and not by the type.
std::string linha(std::map<std::string, std::string> valores) {
  nlohmann::json l = nlohmann::json::object();
  for (const auto& [k, v] : valores) l[k] = {{"type", "literal"}, {"value", v}};
  return l.dump();
}

std::string resultados(const std::vector<std::string>& linhas) {
  std::string s = R"({"head":{"vars":[]},"results":{"bindings":[)";
  // The comma goes before every row but the first, so an empty list still gives valid JSON with no
  // rows.
  for (std::size_t i = 0; i < linhas.size(); ++i) s += (i ? "," : "") + linhas[i];
  return s + "]}}";
}

constexpr const char* kEnt = "http://www.wikidata.org/entity/";

TEST_F(PartesTrilha, Descobertas) {
  const std::string e = kEnt;
  responder("/consulta/sparql", [&](const httplib::Request& req) {
    const std::string q = req.get_param_value("query");
    // The full stop keeps longer ids from matching. Any other subject gets no rows, which the Q999
    // check at the end uses.
    if (q.find("wdt:P31 wd:Q700.") == std::string::npos) return testes::RespostaFalsa{200, resultados({})};
    // Seven items, four steps. Q704 has only its id for a label, Q705 has no readable date and the
    // id of Q706 is malformed. Q701 spreads over three rows whose discoverers are gathered once
    // each, and its first label wins over "outro rótulo". Q703 has an unknown discoverer in one
    // row and a name in the next.
    return testes::RespostaFalsa{
        200, resultados({
                 linha({{"x", e + "Q701"}, {"xLabel", "Cometa Lume"}, {"d", "+1847-00-00T00:00:00Z"}, {"prec", "9"},
                        {"quem", e + "Q801"}, {"quemLabel", "Ana Brisa"}}),
                 linha({{"x", e + "Q701"}, {"xLabel", "outro rótulo"}, {"d", "+1846-00-00T00:00:00Z"}, {"prec", "9"},
                        {"quem", e + "Q802"}, {"quemLabel", "Rui Vento"}}),
                 linha({{"x", e + "Q701"}, {"d", "+1846-05-00T00:00:00Z"}, {"prec", "9"}, {"quem", e + "Q801"}, {"quemLabel", "Ana Brisa"}}),
                 linha({{"x", e + "Q702"}, {"xLabel", "Cometa Seta"}, {"d", "+1900-00-00T00:00:00Z"}, {"prec", "x"},
                        {"quem", "http://www.wikidata.org/.well-known/genid/abc"}}),
                 linha({{"x", e + "Q703"}, {"xLabel", "Cometa Duplo"}, {"d", "+1910-00-00T00:00:00Z"}, {"prec", "9"},
                        {"quem", "http://www.wikidata.org/.well-known/genid/def"}}),
                 linha({{"x", e + "Q703"}, {"d", "+1910-00-00T00:00:00Z"}, {"prec", "9"}, {"quem", e + "Q803"}, {"quemLabel", "Iara Sol"}}),
                 linha({{"x", e + "Q704"}, {"xLabel", "Q704"}, {"d", "+1920-00-00T00:00:00Z"}, {"prec", "9"}}),
                 linha({{"x", e + "Q705"}, {"xLabel", "Cometa Sem Data"}, {"d", "talvez"}}),
                 linha({{"x", e + "Q706 } ?a ?b"}, {"xLabel", "Injetado"}, {"d", "+1930-00-00T00:00:00Z"}}),
                 linha({{"x", e + "Q707"}, {"xLabel", "Cometa Mudo"}, {"d", "+1940-00-00T00:00:00Z"}, {"prec", "+-9"}}),
             })};
  });
  const std::vector<Passo> passos = trilha_descobertas(enderecos, "Q700");
  // Looks steps up by key, so the checks do not depend on their order. The pointers refer into
  // passos, which must stay unchanged meanwhile.
  std::map<std::string, const Passo*> por_chave;
  for (const Passo& p : passos) por_chave[p.chave] = &p;
  ASSERT_EQ(passos.size(), 4u);
  const Passo& lume = *por_chave.at("Q700:desc:Q701");
  // The earliest date wins, although the row with 1847 came first.
  EXPECT_EQ(lume.quando, "1846");
  EXPECT_EQ(lume.duvida, "As fontes divergem: 1846 ou 1847.");  // same text from two statements counts once
  EXPECT_EQ(lume.titulo, "Cometa Lume");
  EXPECT_EQ(lume.resumo, "Descoberto por Ana Brisa, Rui Vento");
  EXPECT_EQ(lume.rotulo, "Descoberta");
  // The link is made from the configured Wikidata address and the item's own id.
  EXPECT_EQ(lume.fontes[0].url, servidor.base() + "/wikidata/wiki/Q701");
  EXPECT_EQ(por_chave.at("Q700:desc:Q702")->resumo, "Descobridor desconhecido");
  EXPECT_EQ(por_chave.at("Q700:desc:Q702")->quando, "1900");  // an unreadable precision reads as the year
  EXPECT_EQ(por_chave.at("Q700:desc:Q702")->duvida, std::nullopt);
  // One known name is enough to leave out the unknown discoverer.
  EXPECT_EQ(por_chave.at("Q700:desc:Q703")->resumo, "Descoberto por Iara Sol");
  EXPECT_EQ(por_chave.at("Q700:desc:Q707")->quando, "1940");
  EXPECT_EQ(por_chave.count("Q700:desc:Q704"), 0u);  // label = id: no label in either language
  EXPECT_TRUE(trilha_descobertas(enderecos, "Q999").empty());
}

TEST_F(PartesTrilha, PartesDatadas) {
  const std::string e = kEnt;
  std::string consulta;
  responder("/consulta/sparql", [&](const httplib::Request& req) {
    consulta = req.get_param_value("query");
    // For a part, the first row decides alone. Q601 keeps 1950 and never shows a doubt over 1960,
    // and Q602 is dropped because its first date is unreadable, even though its second row has a
    // good one. The last row is dropped because its id is malformed.
    return testes::RespostaFalsa{
        200, resultados({
                 linha({{"p", e + "Q601"}, {"pLabel", "Primeira fase"}, {"pDesc", "fase inicial fictícia"},
                        {"d", "+1950-03-11T00:00:00Z"}, {"prec", "11"}}),
                 linha({{"p", e + "Q601"}, {"pLabel", "Primeira fase"}, {"d", "+1960-00-00T00:00:00Z"}, {"prec", "9"}}),
                 linha({{"p", e + "Q602"}, {"pLabel", "Segunda fase"}, {"d", "???"}, {"prec", "9"}}),
                 linha({{"p", e + "Q602"}, {"pLabel", "Segunda fase"}, {"d", "+1970-00-00T00:00:00Z"}, {"prec", "9"}}),
                 linha({{"p", e + "Q603"}, {"pLabel", "Terceira fase"}, {"d", "+1980-00-00T00:00:00Z"}, {"prec", "7"}}),
                 linha({{"p", "Q604\" } DELETE"}, {"pLabel", "Injetada"}, {"d", "+1990-00-00T00:00:00Z"}}),
             })};
  });
  const std::vector<Passo> passos = trilha_partes_datadas(enderecos, "Q600");
  // Fatal, since both steps are read by index below.
  ASSERT_EQ(passos.size(), 2u);
  EXPECT_EQ(passos[0].chave, "Q600:parte:Q601");
  EXPECT_EQ(passos[0].quando, "11 mar. 1950");
  EXPECT_EQ(passos[0].resumo, "fase inicial fictícia");
  EXPECT_EQ(passos[0].rotulo, "Acontecimento");
  EXPECT_EQ(passos[1].chave, "Q600:parte:Q603");
  // Precision 7 stands for a century, so the step is kept with a note instead of being dropped.
  EXPECT_EQ(passos[1].duvida, "Só se conhece o século.");
  EXPECT_EQ(passos[1].resumo, "");
  EXPECT_EQ(consulta, trilha_consulta_partes(enderecos, "Q600"));
  EXPECT_NE(consulta.find("schema:isPartOf <" + servidor.base() + "/wikipedia/>. ?p"), std::string::npos);
}

TEST_F(PartesTrilha, TresJuntas) {
  por_parametro("/wikidata/w/api.php", "ids", {{"Q10", entidade("Q10", {"Q3249551"}, {})}});
  responder("/consulta/sparql", [](const httplib::Request& req) {
    const std::string q = req.get_param_value("query");
    const std::string e = kEnt;
    // Of the two queries only the one for discoveries names ?xLabel. The rows carry no precision
    // at all, and each still has to give a step.
    if (q.find("?xLabel") != std::string::npos) {
      return testes::RespostaFalsa{200, resultados({linha({{"x", e + "Q11"}, {"xLabel", "Achado"}, {"d", "+1900-00-00T00:00:00Z"}})})};
    }
    return testes::RespostaFalsa{200, resultados({linha({{"p", e + "Q12"}, {"pLabel", "Parte"}, {"d", "+1901-00-00T00:00:00Z"}})})};
  });
  // One call has to bring all three answers. Q10 is a direct instance of "process", so a single
  // entity reply is enough for the flag.
  const ResultadoPartes r = trilha_wikidata_partes(enderecos, "Q10");
  EXPECT_TRUE(r.e_processo);
  ASSERT_EQ(r.descobertas.size(), 1u);
  EXPECT_EQ(r.descobertas[0].chave, "Q10:desc:Q11");
  ASSERT_EQ(r.partes.size(), 1u);
  EXPECT_EQ(r.partes[0].chave, "Q10:parte:Q12");
}

}  // namespace
}  // namespace qel::trilha
