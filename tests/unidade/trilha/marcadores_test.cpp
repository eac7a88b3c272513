/*
 * Checks how a batch of new steps is merged into an existing trail. Each new step is compared with
 * the steps already there, including those just added from the same batch, and is either appended
 * or dropped as a repeat. A dropped step may still leave its title and sources on the one it
 * matched. The decision rests on the key, the distance in time, and how titles, section names and
 * terms relate.
 */
#include "trilha/marcadores.hpp"

#include <gtest/gtest.h>

#include "trilha/passo.hpp"

namespace qel::trilha {
namespace {

// The year is passed apart from the ordering value because the title rule needs to know whether a
// step has one; numbered stages have none.
Passo passo(std::string chave, std::string quando, double ordem, std::optional<std::int64_t> ano, std::string titulo,
            std::vector<FonteTrilha> fontes = {}) {
  Passo p;
  p.chave = std::move(chave);
  p.quando = std::move(quando);
  p.ordem = ordem;
  p.ano = ano;
  p.titulo = std::move(titulo);
  p.fontes = std::move(fontes);
  return p;
}

const FonteTrilha kWikipedia{"Wikipédia", "https://w/a"};
const FonteTrilha kWikidata{"Wikidata", "https://wd/Q1"};
// Same name as the source above but another address, to show that the name alone decides whether a
// source is new.
const FonteTrilha kOutraWikidata{"Wikidata", "https://wd/Q2"};
const FonteTrilha kCommons{"Wikimedia Commons", "https://c/f"};

// Key and title together show which step survived and whose title it now bears.
std::vector<std::string> titulos(const std::vector<Passo>& passos) {
  std::vector<std::string> t;
  for (const Passo& p : passos) t.push_back(p.chave + "=" + p.titulo);
  return t;
}

TEST(MarcadoresTrilha, Regras) {
  // 11 March 1952 as an ordering value: the year, two full months as twelfths and the day as
  // 11/400, about 1952.1942.
  const double dia = 1952.0 + 2.0 / 12.0 + 11.0 / 400.0;
  struct Caso {
    const char* nome;
    std::vector<Passo> trilha;
    std::vector<Passo> novos;
    std::vector<std::string> esperado;
  };
  // Equal keys always merge. Equal titles, ignoring case, merge if the years are equal or both are
  // missing; 1950 against 1954, or a year against none, stays two steps. On the same day a :data:
  // step keeps its key and takes the marker's title, but in the reverse order the late :data: step
  // just drops out. At month precision nearness is not enough: 1952.1666 and 1952.1667 merge only
  // when the titles are related.
  const Caso casos[] = {
      {"mesma chave cai qualquer que seja a data",
       {passo("Q1:P569", "1900", 1900.0, 1900, "Nasce")},
       {passo("Q1:P569", "1950", 1950.0, 1950, "Outro")},
       {"Q1:P569=Nasce"}},
      {"marcadores no dia: o :data: toma o título",
       {passo("Q1:data:1952-03-11", "11 mar. 1952", dia, 1952, "A ponte foi aberta")},
       {passo("Q1:parte:Q9", "11 mar. 1952", dia, 1952, "Inauguração da Ponte Leste")},
       {"Q1:data:1952-03-11=Inauguração da Ponte Leste"}},
      {"no mês não há regra dos marcadores",
       {passo("Q1:data:1952-ano-0", "mar. 1952", 1952.1666, 1952, "A ponte foi aberta")},
       {passo("Q1:parte:Q9", "mar. 1952", 1952.1667, 1952, "Inauguração da Ponte Leste")},
       {"Q1:data:1952-ano-0=A ponte foi aberta", "Q1:parte:Q9=Inauguração da Ponte Leste"}},
      {"no mês com títulos relacionados",
       {passo("Q1:data:1952-ano-0", "mar. 1952", 1952.1666, 1952, "Ponte Leste")},
       {passo("Q1:parte:Q9", "mar. 1952", 1952.1667, 1952, "ponte leste")},
       {"Q1:data:1952-ano-0=ponte leste"}},
      {"mesmo título em anos diferentes ficam os dois",
       {passo("Q1:a", "1950", 1950.0, 1950, "Copa do Mundo")},
       {passo("Q1:b", "1954", 1954.0, 1954, "copa do mundo")},
       {"Q1:a=Copa do Mundo", "Q1:b=copa do mundo"}},
      {"mesmo título no mesmo ano cai",
       {passo("Q1:a", "1950", 1950.0, 1950, "Copa do Mundo")},
       {passo("Q1:b", "dez. 1950", 1950.9, 1950, "copa do mundo")},
       {"Q1:a=Copa do Mundo"}},
      {"mesmo título sem ano nos dois cai",
       {passo("Q1:etapa:a", "Etapa 1", 1.0, std::nullopt, "Fase Úmida")},
       {passo("Q1:etapa:b", "Etapa 5", 5.0, std::nullopt, "fase úmida")},
       {"Q1:etapa:a=Fase Úmida"}},
      {"mesmo título, um só com ano, ficam os dois",
       {passo("Q1:etapa:a", "Etapa 1", 1.0, std::nullopt, "Fase Úmida")},
       {passo("Q1:b", "1990", 1990.0, 1990, "fase úmida")},
       {"Q1:etapa:a=Fase Úmida", "Q1:b=fase úmida"}},
      {":data: depois de :parte: cai sem mudar nada",
       {passo("Q1:parte:Q9", "11 mar. 1952", dia, 1952, "Inauguração da Ponte Leste")},
       {passo("Q1:data:1952-03-11", "11 mar. 1952", dia, 1952, "A ponte foi aberta")},
       {"Q1:parte:Q9=Inauguração da Ponte Leste"}},
      {"lote vazio", {passo("Q1:a", "1950", 1950.0, 1950, "A")}, {}, {"Q1:a=A"}},
      {"novos comparados com novos já anexados",
       {},
       {passo("Q1:a", "1950", 1950.0, 1950, "Copa"), passo("Q1:a", "1960", 1960.0, 1960, "Outra")},
       {"Q1:a=Copa"}},
      {"datas próximas com seção relacionada",
       {[&] {
         Passo p = passo("Q1:P54:Q20", "1990", 1990.0, 1990, "Jogou em Atlético Marinho");
         // The helper has no argument for the section, so it is set here. The new title contains
         // this name, and the dates are only 0.001 apart.
         p.secao_nome = "Atlético Marinho";
         return p;
       }()},
       {passo("Q1:data:1990-ano-0", "1990", 1990.001, 1990, "Estreia no Atlético Marinho")},
       {"Q1:P54:Q20=Jogou em Atlético Marinho"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The merge changes the trail in place, so it works on a copy of the constant case.
    std::vector<Passo> trilha = c.trilha;
    trilha_marcadores(trilha, c.novos);
    EXPECT_EQ(titulos(trilha), c.esperado);
  }
}

// The matched step takes the title and the sources it lacks by name, added after its own. Its key,
// summary and section must survive, since they tie it to the article.
TEST(MarcadoresTrilha, DoadorAcrescentaSoFontesDeNomeNovo) {
  const double dia = 1952.0 + 2.0 / 12.0 + 11.0 / 400.0;
  std::vector<Passo> trilha = {passo("Q1:data:1952-03-11", "11 mar. 1952", dia, 1952, "A ponte foi aberta", {kWikipedia, kWikidata})};
  trilha[0].resumo = "resumo do artigo";
  trilha[0].secao = 3;
  // One day is 1/400, or 0.0025, so a shift of 0.001 still falls on the same day.
  trilha_marcadores(trilha, {passo("Q1:parte:Q9", "11 mar. 1952", dia + 0.001, 1952, "Inauguração", {kOutraWikidata, kCommons})});
  ASSERT_EQ(trilha.size(), 1u);
  EXPECT_EQ(trilha[0].titulo, "Inauguração");
  EXPECT_EQ(trilha[0].fontes, (std::vector<FonteTrilha>{kWikipedia, kWikidata, kCommons}));
  EXPECT_EQ(trilha[0].chave, "Q1:data:1952-03-11");
  EXPECT_EQ(trilha[0].resumo, "resumo do artigo");
  EXPECT_EQ(trilha[0].secao, 3u);
}

// The two titles have nothing in common. What links the steps is the term of the first, quoted in
// the summary of the second, and half a year between them is still near enough.
TEST(MarcadoresTrilha, TermoCitadoNoResumo) {
  Passo existente = passo("Q1:P54:Q20", "1990 – 1995", 1990.0, 1990, "Jogou em Atlético Marinho");
  existente.termo = "Atlético Marinho";
  Passo novo = passo("Q1:data:1990-ano-0", "1990", 1990.5, 1990, "Estreia profissional");
  novo.resumo = "Em 1990 estreou pelo Atlético Marinho.";
  std::vector<Passo> trilha = {existente};
  trilha_marcadores(trilha, {novo});
  EXPECT_EQ(trilha.size(), 1u);
  // The same texts a year apart are two events.
  novo.ordem = 1991.0;
  novo.ano = 1991;
  // Starts again from the untouched step, because the first merge worked on the trail itself.
  trilha = {existente};
  trilha_marcadores(trilha, {novo});
  EXPECT_EQ(trilha.size(), 2u);
}

}  // namespace
}  // namespace qel::trilha
