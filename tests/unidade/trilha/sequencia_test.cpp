/*
 * Checks how trilha_wikidata_sequencia inserts linked stages into a list of steps and renumbers
 * it. Each test describes entities in elos and the searches that find them in nomes, then calls
 * ligar, which makes the local fake server answer from those maps. The rules read the maps when a
 * request arrives, so both must be filled before the function under test runs. It edits the vector
 * in place, and the tests compare the result through resumo or count requests with feitos.
 */
#include "trilha/sequencia.hpp"

#include "wikimedia_falsa.hpp"

namespace qel::trilha {
namespace {

// A fictional chain of stages: Q1 → Q2 → Q3 → ... linked by P156 (followed by) and P155 (follows).
struct Elo {
  std::vector<std::string> anteriores, seguintes;
  std::string rotulo;
  std::string titulo_wiki;  // empty: no Portuguese page
};

struct SequenciaTrilha : testes::WikimediaFalsa {
  std::map<std::string, Elo> elos;
  std::map<std::string, std::string> nomes;  // search text → id

  // One rule serves both Wikidata actions: wbsearchentities is answered from nomes, and any other
  // action is taken as a fetch of the entities in ids.
  void ligar() {
    responder("/wikidata/w/api.php", [this](const httplib::Request& req) {
      if (req.get_param_value("action") == "wbsearchentities") {
        const auto it = nomes.find(req.get_param_value("search"));
        if (it == nomes.end()) return testes::RespostaFalsa{200, R"({"search":[]})"};
        return testes::RespostaFalsa{200, nlohmann::json{{"search", {{{"id", it->second}, {"label", it->first}}}}}.dump()};
      }
      nlohmann::json entidades = nlohmann::json::object();
      std::string ids = req.get_param_value("ids");
      // For "Q1|Q2", fim is 2 and then 5, and ini goes 0, 3, 6, which ends the loop. The min turns
      // a missing bar into the end of the text; with npos itself, fim + 1 would wrap to 0 and the
      // loop would never end.
      for (std::size_t ini = 0; ini <= ids.size();) {
        const std::size_t fim = std::min(ids.find('|', ini), ids.size());
        const std::string id = ids.substr(ini, fim - ini);
        ini = fim + 1;
        const auto it = elos.find(id);
        if (it == elos.end()) continue;
        auto afirmacoes = [](const std::vector<std::string>& v) {
          nlohmann::json l = nlohmann::json::array();
          for (const std::string& i : v) l.push_back({{"mainsnak", {{"datavalue", {{"value", {{"id", i}}}}}}}});
          return l;
        };
        nlohmann::json e = {{"claims", {{"P155", afirmacoes(it->second.anteriores)}, {"P156", afirmacoes(it->second.seguintes)}}}};
        // An empty field leaves its key out altogether, so the function meets an entity without a
        // Portuguese label or page.
        if (!it->second.rotulo.empty()) e["labels"] = {{"pt", {{"value", it->second.rotulo}}}};
        if (!it->second.titulo_wiki.empty()) e["sitelinks"] = {{"ptwiki", {{"title", it->second.titulo_wiki}}}};
        entidades[id] = e;
      }
      return testes::RespostaFalsa{200, nlohmann::json{{"entities", entidades}}.dump()};
    });
    // The fake finds a rule by the exact path, so both the encoded and the decoded spelling get
    // one. Summaries of other pages get its 404.
    for (const char* caminho : {"/wikipedia/api/rest_v1/page/summary/Fase_Tr%C3%AAs", "/wikipedia/api/rest_v1/page/summary/Fase_Três"}) {
      responder(caminho, [](const httplib::Request&) {
        return testes::RespostaFalsa{200, R"({"extract":"  A terceira fase fictícia.  "})"};
      });
    }
  }
};

// Every step starts at 1950, so a changed quando or ordem shows that it was renumbered.
Passo passo(const char* chave, const char* titulo) {
  Passo p;
  p.chave = chave;
  p.titulo = titulo;
  p.quando = "1950";
  p.ordem = 1950.0;
  return p;
}

std::vector<std::string> resumo(const std::vector<Passo>& passos) {
  std::vector<std::string> s;
  for (const Passo& p : passos) s.push_back(p.chave + "|" + p.quando + "|" + p.titulo);
  return s;
}

TEST_F(SequenciaTrilha, ListaVaziaESemSementes) {
  ligar();
  std::vector<Passo> vazia;
  trilha_wikidata_sequencia(enderecos, vazia, "Q100");
  EXPECT_TRUE(feitos().empty());
  std::vector<Passo> passos = {passo("Q100:etapa:a", "Fase desconhecida"), passo("Q100:etapa:b", "Uma e Dez")};
  const std::vector<Passo> antes = passos;
  trilha_wikidata_sequencia(enderecos, passos, "Q100");
  EXPECT_EQ(passos, antes);  // nothing resolved: not even renumbered
  // "Fase desconhecida" is one search; "Uma e Dez" gives none (both pieces have 3 characters or fewer).
  EXPECT_EQ(feitos().size(), 1u);
}

// One resolved seed is enough for the whole list to be renumbered, including "Começo", which no
// search finds.
TEST_F(SequenciaTrilha, SementeSemEtapaSoRenumera) {
  nomes = {{"Fase Dois", "Q2"}};
  elos = {{"Q2", {{}, {}, "fase dois", "Fase Dois"}}};
  ligar();
  std::vector<Passo> passos = {passo("Q100:etapa:a", "Começo"), passo("Q100:etapa:b", "Fase Dois")};
  trilha_wikidata_sequencia(enderecos, passos, "Q100");
  EXPECT_EQ(resumo(passos), (std::vector<std::string>{"Q100:etapa:a|Etapa 1|Começo", "Q100:etapa:b|Etapa 2|Fase Dois"}));
  EXPECT_EQ(passos[1].ordem, 2.0);
}

// Two of the five stages that are not seeds go in: Q1 and Q3 have a label, a page and a link with
// Q2 stated from both ends, while Q9, Q4 and Q6 each lack one of these. The new title is the label
// with a capital initial ("fase um" gives "Fase um"), not the page title "Fase Um".
TEST_F(SequenciaTrilha, InsereAntesEDepoisComLigacaoDosDoisLados) {
  nomes = {{"Fase Dois", "Q2"}, {"Fase Cinco", "Q5"}};
  elos = {
      {"Q1", {{}, {"Q2"}, "fase um", "Fase Um"}},             // Q2 confirms: goes before Q2
      {"Q2", {{"Q1"}, {"Q3"}, "fase dois", "Fase Dois"}},
      {"Q3", {{"Q2"}, {"Q9"}, "fase três", "Fase Três"}},     // successor Q9 is no seed: after Q2
      {"Q9", {{"Q3"}, {}, "fase nove", ""}},                  // no Portuguese page: never inserted
      {"Q5", {{"Q4"}, {}, "fase cinco", "Fase Cinco"}},
      {"Q4", {{"Q6"}, {"Q5"}, "", "Fase Quatro"}},            // no Portuguese label: never inserted
      {"Q6", {{}, {"Q5"}, "fase seis", "Fase Seis"}},         // names Q5 as next, which does not name it back
  };
  ligar();
  std::vector<Passo> passos = {passo("Q100:etapa:b", "Fase Dois"), passo("Q100:etapa:e", "Fase Cinco")};
  trilha_wikidata_sequencia(enderecos, passos, "Q100");
  EXPECT_EQ(resumo(passos), (std::vector<std::string>{"Q100:fase:Q1|Etapa 1|Fase um", "Q100:etapa:b|Etapa 2|Fase Dois",
                                                      "Q100:fase:Q3|Etapa 3|Fase três", "Q100:etapa:e|Etapa 4|Fase Cinco"}));
  const Passo& tres = passos[2];
  EXPECT_EQ(tres.rotulo, "Etapa");
  EXPECT_EQ(tres.resumo, "A terceira fase fictícia.");
  EXPECT_EQ(tres.fontes, (std::vector<FonteTrilha>{{"Wikipédia", servidor.base() + "/wikipedia/wiki/Fase_Tr%C3%AAs"},
                                                   {"Wikidata", servidor.base() + "/wikidata/wiki/Q3"}}));
  EXPECT_EQ(passos[0].resumo, "");  // the summary request failed: inserted all the same
  EXPECT_EQ(passos[0].fontes.size(), 2u);
  EXPECT_EQ(passos[0].ano, std::nullopt);
}

// Q11 to Q19 form a chain behind the only seed, yet three stages go in, fewer than kMaxInsercoes:
// here the depth of the expansion is the limit, not the count.
TEST_F(SequenciaTrilha, CadeiaCresceAteSeisInsercoes) {
  nomes = {{"Fase Zero", "Q10"}};
  elos["Q10"] = {{}, {"Q11"}, "fase zero", "Fase Zero"};
  for (int i = 11; i <= 19; ++i) {
    const std::string id = "Q" + std::to_string(i);
    elos[id] = {{"Q" + std::to_string(i - 1)}, {"Q" + std::to_string(i + 1)}, "fase " + std::to_string(i), "Fase " + std::to_string(i)};
  }
  ligar();
  std::vector<Passo> passos = {passo("Q100:etapa:z", "Fase Zero")};
  trilha_wikidata_sequencia(enderecos, passos, "Q100");
  // Each stage anchors the next; the expansion reached Q14 in four passes, so the chain stops there.
  EXPECT_EQ(resumo(passos), (std::vector<std::string>{"Q100:etapa:z|Etapa 1|Fase Zero", "Q100:fase:Q11|Etapa 2|Fase 11",
                                                      "Q100:fase:Q12|Etapa 3|Fase 12", "Q100:fase:Q13|Etapa 4|Fase 13"}));
}

TEST_F(SequenciaTrilha, SeisInsercoesNoMaximo) {
  nomes = {{"Fase Zero", "Q10"}};
  // Assigned before the loop, which appends the successors to this entry; assigning it afterwards
  // would erase them.
  elos["Q10"] = {{}, {}, "fase zero", "Fase Zero"};
  for (int i = 11; i <= 18; ++i) {
    const std::string id = "Q" + std::to_string(i);
    elos["Q10"].seguintes.push_back(id);
    elos[id] = {{"Q10"}, {}, "fase " + std::to_string(i), "Fase " + std::to_string(i)};
  }
  ligar();
  std::vector<Passo> passos = {passo("Q100:etapa:z", "Fase Zero")};
  trilha_wikidata_sequencia(enderecos, passos, "Q100");
  // Eight stages directly follow the seed, so depth does not hold them back and the count does:
  // six go in, and the last of the seven steps is "Etapa 7". The assertion stops the test before
  // back() could meet an empty vector.
  ASSERT_EQ(passos.size(), 1u + kMaxInsercoes);
  EXPECT_EQ(passos.back().quando, "Etapa 7");
}

}  // namespace
}  // namespace qel::trilha
