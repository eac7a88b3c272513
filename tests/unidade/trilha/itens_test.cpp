/*
 * Checks how dated steps are drawn from the plain text of an article. The text is first split into
 * sections at its == headings ==, then those sections are searched for sentences with dates, and a
 * step comes out with a key, title, short date, summary and section. One small helper runs both
 * stages with a fixed id and address, so a test can write an article and read the steps. Titles
 * cut from single sentences and steps made from undated sections are also tested by direct calls.
 */
#include "trilha/itens.hpp"

#include <gtest/gtest.h>

namespace qel::trilha {
namespace {

constexpr const char* kUrlItens = "https://pt.wikipedia.org/wiki/Fulana";

// The id Q1 given here becomes the prefix of the step keys that the tests expect.
std::vector<Passo> itens(const std::string& extrato) {
  return trilha_itens_da_busca(trilha_secoes_do_artigo(extrato), "Q1", kUrlItens);
}

std::vector<std::string> chaves_dos_passos(const std::vector<Passo>& passos) {
  std::vector<std::string> c;
  for (const Passo& p : passos) c.push_back(p.chave);
  return c;
}

// Follows one sentence into the fields of its step. The title loses the opening date, the comma
// and the final full stop and gains a capital, while the summary keeps the sentence whole. The
// first headed section has number 1.
TEST(ItensTrilha, FraseComDataCompleta) {
  const std::vector<Passo> passos = itens("Intro sem data nenhuma aqui.\n== Discografia ==\nEm 12 de março de 1990, a banda lançou o álbum X.\n");
  ASSERT_EQ(passos.size(), 1u);
  const Passo& p = passos[0];
  EXPECT_EQ(p.chave, "Q1:data:1990-03-12");
  EXPECT_EQ(p.rotulo, "Acontecimento");
  EXPECT_EQ(p.titulo, "A banda lançou o álbum X");
  EXPECT_EQ(p.quando, "12 mar. 1990");
  EXPECT_EQ(p.ano, 1990);
  EXPECT_EQ(p.resumo, "Em 12 de março de 1990, a banda lançou o álbum X.");
  EXPECT_EQ(p.secao, 1u);
  EXPECT_EQ(p.secao_nome, "Discografia");
  EXPECT_EQ(p.fontes, (std::vector<FonteTrilha>{{"Wikipédia", kUrlItens}}));
  EXPECT_EQ(p.duvida, std::nullopt);
}

// A full date needs a real day, both words "de" and a year in range: 99 and 2150 fail, while 100
// passes and is padded to 0100 in the key. A bare year counts only when the sentence opens with
// "Em" and a four-digit year, and enough text follows it.
TEST(ItensTrilha, QuaisDatasValem) {
  struct Caso {
    const char* nome;
    const char* frase;
    std::vector<std::string> chaves;
  };
  // An empty list means that the sentence gives no step at all. A word of planning shortly before
  // a date cancels it: in the limit case "previsto" stands eight words before the 5 and the date
  // is dropped, but nine words before it the date counts.
  const Caso casos[] = {
      {"dia 1º", "A associação foi fundada em 1º de maio de 1886 pelos operários.", {"Q1:data:1886-05-01"}},
      {"dia 1o", "A associação foi fundada em 1o de maio de 1886 pelos operários.", {"Q1:data:1886-05-01"}},
      {"dia 32", "A associação foi fundada em 32 de maio de 1990 pelos operários.", {}},
      {"dia 0", "A associação foi fundada em 0 de maio de 1990 pelos operários.", {}},
      {"ano 2150", "A associação será fundada em 5 de maio de 2150 pelos operários.", {}},
      {"ano 99", "A associação foi fundada em 5 de maio de 99 pelos operários.", {}},
      {"ano 100", "A associação foi fundada em 5 de maio de 100 pelos operários.", {"Q1:data:0100-05-05"}},
      {"sem o segundo de", "A associação foi fundada em 5 de maio 1990 pelos operários.", {}},
      {"plano a dez palavras", "O show, previsto para 5 de maio de 2020, foi adiado.", {}},
      {"plano a dez palavras no limite", "Ontem previsto dois três quatro cinco seis sete oito 5 de maio de 2020 houve festa.", {}},
      {"plano a onze palavras", "Previsto um dois três quatro cinco seis sete oito 5 de maio de 2020 houve festa.",
       {"Q1:data:2020-05-05"}},
      {"duas datas numa frase", "Entre 3 de abril de 1980 e 9 de junho de 1981 a obra ficou parada.",
       {"Q1:data:1980-04-03", "Q1:data:1981-06-09"}},
      {"ano de abertura", "Em 1990, a banda gravou seu primeiro disco.", {"Q1:data:1990-ano-0"}},
      {"ano de abertura entre parênteses", "Em (1990) a banda gravou seu primeiro disco.", {}},  // must begin with a digit
      {"abertura curta demais", "Em 1990, tudo mudou.", {}},
      {"abertura antes de 1000", "Em 999 a vila foi fundada por colonos.", {}},
      {"abertura com cinco dígitos", "Em 19900 a vila foi fundada por colonos.", {}},
      {"abertura sem em", "No ano 1990 a vila foi fundada por colonos.", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The undated line comes first, so a step can only come from the sentence under test.
    // Comparing the whole list of keys also catches extra steps and a wrong order.
    EXPECT_EQ(chaves_dos_passos(itens(std::string("Introdução sem data alguma.\n") + c.frase)), c.chaves);
  }
}

TEST(ItensTrilha, UmPassoPorDataOMelhorPonto) {
  // Both name 12 March 1990; the later one has the date nearer the start of the sentence (3 points against 1).
  const std::vector<Passo> passos =
      itens("Texto inicial qualquer.\nDepois de muitos anos de estrada a banda enfim fez em 12 de março de 1990 um show.\n"
            "Em 12 de março de 1990, o grupo tocou no estádio lotado.\n");
  ASSERT_EQ(passos.size(), 1u);
  // Both sentences lead to the same date key, so the title is what shows which of them won.
  EXPECT_EQ(passos[0].titulo, "O grupo tocou no estádio lotado");
  // On a tie the earlier sentence stays.
  const std::vector<Passo> empate = itens("Texto inicial qualquer.\nEm 12 de março de 1990, o grupo tocou no estádio.\n"
                                          "Em 12 de março de 1990, a banda lançou o disco.\n");
  ASSERT_EQ(empate.size(), 1u);
  EXPECT_EQ(empate[0].titulo, "O grupo tocou no estádio");
}

// A bare year does not identify one event as a full date does, so two openings with 1990 stay two
// steps. The number at the end of the key, counted from 0, keeps the keys distinct.
TEST(ItensTrilha, DuasAberturasNoMesmoAno) {
  const std::vector<Passo> passos = itens("Introdução.\nEm 1990, a banda gravou seu primeiro disco.\n"
                                          "Em 1990, o grupo fez sua primeira turnê.\n");
  EXPECT_EQ(chaves_dos_passos(passos), (std::vector<std::string>{"Q1:data:1990-ano-0", "Q1:data:1990-ano-1"}));
  EXPECT_EQ(passos[0].titulo, "A banda gravou seu primeiro disco");
  EXPECT_EQ(passos[0].quando, "1990");
}

// Both sentences share a word with the heading, but only one step may take the heading as its
// title. The choice follows the dates, not the text: 1990 is written after 1994, yet it sorts
// first and gets the title.
TEST(ItensTrilha, TituloDaSecaoRelacionadaSoNoPrimeiro) {
  const std::vector<Passo> passos = itens(
      "Introdução.\n== Carreira política ==\nEm 1994, venceu a eleição política para deputado.\n"
      "Em 1990, entrou para a política municipal da cidade.\n");
  ASSERT_EQ(passos.size(), 2u);
  EXPECT_EQ(passos[0].quando, "1990");
  EXPECT_EQ(passos[0].titulo, "Carreira política");
  EXPECT_EQ(passos[1].titulo, "Venceu a eleição política para deputado");
  EXPECT_EQ(passos[1].secao_nome, "Carreira política");
}

// A short dated sentence is filled out with the one after it. That second sentence has no date, so
// it adds to the summary without making a step.
TEST(ItensTrilha, ResumoJuntaAProximaFrase) {
  const std::string curta = "Em 1990, a banda gravou seu primeiro disco.";
  const std::vector<Passo> passos = itens("Introdução.\n" + curta + " Foi um sucesso de vendas no país.\n");
  ASSERT_EQ(passos.size(), 1u);
  EXPECT_EQ(passos[0].resumo, curta + " Foi um sucesso de vendas no país.");
  EXPECT_EQ(passos[0].secao, std::nullopt);  // the introduction gives no section
}

// A section with no dated step of its own can still give one step, from a year found inside a
// sentence. The key then holds the folded heading instead of a date. Velhice has no year and gives
// nothing, and Referências is skipped although it repeats the sentence about 1935.
TEST(ItensTrilha, AnoDaSecao) {
  const std::vector<Passo> passos = itens(
      "Introdução.\n== Juventude ==\nA menina cresceu em 1935 numa vila do interior. Depois mudou.\n"
      "== Velhice ==\nMorou numa casa grande perto do rio até o fim.\n"
      "== Referências ==\nA menina cresceu em 1935 numa vila.\n");
  ASSERT_EQ(passos.size(), 1u);
  EXPECT_EQ(passos[0].chave, "Q1:secao:juventude");
  EXPECT_EQ(passos[0].titulo, "Juventude");
  EXPECT_EQ(passos[0].quando, "1935");
  EXPECT_EQ(passos[0].resumo, "A menina cresceu em 1935 numa vila do interior.");
  EXPECT_EQ(passos[0].secao, 1u);
}

// The year inside a sentence is only a fallback. Here the opening with 1940 already dates the
// section, so 1935 makes no step.
TEST(ItensTrilha, SecoesDatadasNaoDaoAnoDaSecao) {
  const std::vector<Passo> passos =
      itens("Introdução.\n== Juventude ==\nA menina cresceu em 1935 numa vila do interior.\nEm 1940, mudou-se para a capital.\n");
  EXPECT_EQ(chaves_dos_passos(passos), (std::vector<std::string>{"Q1:data:1940-ano-0"}));
}

TEST(ItensTrilha, TitulosDaFrase) {
  struct Caso {
    const char* frase;
    const char* titulo;
  };
  // The date is removed wherever it stands, together with its "em", and the first letter becomes a
  // capital. Length decides whether a comma ends the title: the one of 55 characters stays whole,
  // while the one of 67 is cut at its last comma and keeps 57.
  const Caso casos[] = {
      {"Em 12 de março de 1990, a banda lançou o álbum X.", "A banda lançou o álbum X"},
      {"No dia 5 de maio de 1990 a obra foi inaugurada.", "No a obra foi inaugurada"},
      {"A obra, inaugurada em 1990, foi um marco.", "A obra, inaugurada, foi um marco"},
      {"Ele viajou, estudou e voltou para casa muitos anos depois, já velho.", "Ele viajou, estudou e voltou para casa muitos anos depois"},
      {"Após a guerra, a cidade foi reconstruída; ganhou praças.", "Após a guerra, a cidade foi reconstruída; ganhou praças"},
      {"o livro saiu.", "O livro saiu"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.frase);
    EXPECT_EQ(trilha_titulo_da_frase(c.frase), c.titulo);
  }
  // With no comma to cut at, the title goes back to the last whole word that fits and ends in an
  // ellipsis. The 120 letters form a single word, so only "Um" is left.
  const std::string longa(120, 'a');
  EXPECT_EQ(trilha_titulo_da_frase("Um " + longa), "Um…");
}

// A word of doubt in the sentence puts the fixed note on the step. A sentence without one leaves
// the field empty, as the first test shows.
TEST(ItensTrilha, DuvidaDaFrase) {
  const std::vector<Passo> passos = itens("Introdução.\nEm 1990, provavelmente, a banda gravou seu disco.\n");
  ASSERT_EQ(passos.size(), 1u);
  EXPECT_EQ(passos[0].duvida, std::string(kNotaIncerteza));
}

// The dated sentence is the one that gives a step under Discografia, so here the empty result
// comes from the heading alone.
TEST(ItensTrilha, SecoesIgnoradasNaoDaoNada) {
  for (const char* titulo : {"Ligações externas", "Notas e referências", "História"}) {
    SCOPED_TRACE(titulo);
    EXPECT_TRUE(itens(std::string("Intro.\n== ") + titulo + " ==\nEm 12 de março de 1990, a banda lançou o álbum X.\n").empty());
    // The builder of stages takes sections without dates, so it gets a body of 60 plain
    // characters. It must pass over the same headings.
    EXPECT_TRUE(trilha_etapas_das_secoes(
                    trilha_secoes_do_artigo(std::string("Intro.\n== ") + titulo + " ==\n" + std::string(60, 'x') + "\n"), "Q1", kUrlItens)
                    .empty());
  }
  EXPECT_TRUE(itens("").empty());
}

}  // namespace
}  // namespace qel::trilha
