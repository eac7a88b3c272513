/*
 * Checks the text helpers that read an article's plain extract: splitting it into titled sections
 * and sentences, then matching titles, sentences and single words against each other. Most tests
 * are tables of short inputs with the expected result, chosen to sit on either side of a limit.
 * Matching ignores case and accents and, for longer words, compares only their beginnings, so that
 * inflected forms still meet.
 */
#include "trilha/artigo.hpp"

#include <gtest/gtest.h>

namespace qel::trilha {
namespace {

using Secoes = std::vector<SecaoDoArtigo>;

TEST(ArtigoTrilha, Secoes) {
  struct Caso {
    const char* nome;
    const char* extrato;
    Secoes esperado;
  };
  // Section 0 is the untitled introduction and exists even when empty. Headings of any depth count
  // on in one flat sequence, so "=== Infância ===" is simply section 2. Each line of text is given
  // back with "\n", also the last one: "Mais." becomes "Mais.\n". In "a\r\nb\r" only the CR right
  // before the LF goes, which yields "a\nb\r\n".
  const Caso casos[] = {
      {"três seções", "Intro.\n== Vida ==\nTexto.\n=== Infância ===\nMais.",
       {{"", "Intro.\n", 0}, {"Vida", "Texto.\n", 1}, {"Infância", "Mais.\n", 2}}},
      {"vazio", "", {{"", "", 0}}},
      {"quatro iguais são texto", "====\n==A==\n", {{"", "====\n", 0}, {"A", "", 1}}},
      {"CR antes do LF cai, o do fim fica", "a\r\nb\r", {{"", "a\nb\r\n", 0}}},
      {"texto não aparado e linhas vazias", "  x  \n\n== T ==\n  y", {{"", "  x  \n\n", 0}, {"T", "  y\n", 1}}},
      {"cabeçalho com brancos em volta", "  ==  Obra e legado ==  \nz", {{"", "", 0}, {"Obra e legado", "z\n", 1}}},
      {"iguais desencontrados", "==== Sub ==\n", {{"", "", 0}, {"Sub", "", 1}}},
      {"só iguais vira título vazio", "======\n", {{"", "", 0}, {"", "", 1}}},
      {"começa sem fechar é texto", "== Aberto\n", {{"", "== Aberto\n", 0}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(trilha_secoes_do_artigo(c.extrato), c.esperado);
  }
}

TEST(ArtigoTrilha, Frases) {
  struct Caso {
    const char* nome;
    const char* texto;
    // The sentences come back as views, not copies, so the text they were cut from has to stay
    // alive; the literals in the table do.
    std::vector<std::string_view> frases;
  };
  // A cut needs a full stop, a blank and an upper-case letter, accented ones included. That also
  // cuts after "O Dr.", whose 5 bytes fall under the limit and are dropped, leaving a sentence
  // that starts at "Silva". Pieces need more than 20 bytes.
  const Caso casos[] = {
      {"duas frases", "Nasceu em Lisboa em 1950. Mudou-se para o Rio em 1990.",
       {"Nasceu em Lisboa em 1950.", "Mudou-se para o Rio em 1990."}},
      {"cabeça da abreviação perdida", "O Dr. Silva fundou a empresa em 1990.", {"Silva fundou a empresa em 1990."}},
      {"sem maiúscula não corta", "Fundou a empresa em 1990. depois vendeu tudo.", {"Fundou a empresa em 1990. depois vendeu tudo."}},
      {"maiúscula acentuada corta", "Fundou a empresa em 1990. Érica vendeu tudo depois.",
       {"Fundou a empresa em 1990.", "Érica vendeu tudo depois."}},
      {"linhas separadas", "  Primeira linha com texto longo  \nSegunda linha com texto longo\n",
       {"Primeira linha com texto longo", "Segunda linha com texto longo"}},
      {"20 bytes caem, 21 ficam", "12345678901234567890\n123456789012345678901", {"123456789012345678901"}},
      {"ponto sem branco não corta", "Valor de 3.5 milhões.Foi o recorde da época.", {"Valor de 3.5 milhões.Foi o recorde da época."}},
      {"vazio", "", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(trilha_frases_do_texto(c.texto), c.frases);
  }
}

TEST(ArtigoTrilha, SecoesIgnoradasENotaDeIncerteza) {
  // The whole title is compared, without regard to case. "História" is ignored, yet "História do
  // clube" in the second list is kept, so a prefix match would lose real sections.
  for (const char* t : {"Ligações externas", "Notas e referências", "História", "REFERÊNCIAS", "Ver também"}) {
    SCOPED_TRACE(t);
    EXPECT_TRUE(trilha_secao_ignorada(t));
  }
  for (const char* t : {"", "Vida", "História do clube", "Notas finais"}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(trilha_secao_ignorada(t));
  }
  // Whatever wording signals the doubt, the result is the same fixed note; a sentence without such
  // wording gives nullopt, not an empty string.
  EXPECT_EQ(trilha_nota_incerteza("Estima-se que a obra tenha custado caro."), std::string(kNotaIncerteza));
  EXPECT_EQ(trilha_nota_incerteza("Uma data INCERTA."), std::string(kNotaIncerteza));
  EXPECT_EQ(trilha_nota_incerteza("Não se sabe onde nasceu."), std::string(kNotaIncerteza));
  EXPECT_EQ(trilha_nota_incerteza("Nasceu em 1950."), std::nullopt);
}

TEST(ArtigoTrilha, FraseCitaTitulo) {
  struct Caso {
    const char* titulo;
    const char* frase;
    bool cita;
  };
  // At least half of the title's useful words must occur in the sentence: 1 of 2 is enough, 1 of 3
  // is not. A title without useful words never matches, so the empty title is false too.
  const Caso casos[] = {
      {"Da Costa", "A família Costa chegou cedo.", true},        // one useful word of one
      {"Campeonato Estadual", "venceu o campeonato", true},     // one of two is half
      {"Campeonato Estadual Juvenil", "venceu o campeonato", false},
      {"Revolução", "a revolucao de 1930", true},              // prefix "revoluc" of a long word
      {"Revolução", "a revolta", false},
      {"Das Dos Com", "das dos com", false},                    // no useful word
      {"Uma Obra", "sem relação", false},
      {"Lua", "a lua cheia", true},                             // three characters are useful
      {"", "qualquer", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.titulo) + " / " + c.frase);
    EXPECT_EQ(trilha_frase_cita_titulo(c.titulo, c.frase), c.cita);
  }
  EXPECT_TRUE(trilha_palavra_util("costa"));
  EXPECT_FALSE(trilha_palavra_util("da"));
  // Length alone does not decide: "para" has four letters and is refused, while "sol" with three
  // is accepted.
  EXPECT_FALSE(trilha_palavra_util("para"));
  EXPECT_TRUE(trilha_palavra_util("sol"));
}

TEST(ArtigoTrilha, SecaoCombinaFrase) {
  struct Caso {
    const char* titulo;
    const char* frase;
    bool combina;
  };
  // One matching word is enough: "carreira" is absent from the first sentence, but "politica"
  // matches by its first six letters. Words of up to four characters are skipped, so "Obra" and
  // "Vida" fail even when the sentence contains them exactly.
  const Caso casos[] = {
      {"Carreira política", "Entrou para a política em 1990.", true},  // "politi" of "politica"
      {"Carreira e família", "Casou-se com a família Lume.", false},     // only the part before " e "
      {"Carreira e família", "Iniciou a carreira em 1990.", true},
      {"Obra", "Escreveu a obra.", false},                               // no word of more than 4 characters
      {"Obras", "Escreveu obras.", true},                                 // k is 5 for a 5-letter word
      {"Prêmios", "Recebeu vários premios.", true},                       // k is 5 for a 7-letter word
      {"Vida", "Vida longa.", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.titulo) + " / " + c.frase);
    EXPECT_EQ(trilha_secao_combina_frase(c.titulo, c.frase), c.combina);
  }
}

TEST(ArtigoTrilha, FormasDePalavra) {
  // The guillemets take two bytes each, so trimming has to work on whole characters, not on bytes.
  EXPECT_EQ(trilha_palavra_aparada("(«Lisboa»),"), "Lisboa");
  EXPECT_EQ(trilha_palavra_aparada("..."), "");
  EXPECT_EQ(trilha_nucleo_de_digitos("(1990),"), "1990");
  EXPECT_EQ(trilha_nucleo_de_digitos("1º"), "1");
  // The core runs from the first digit to the last and keeps what lies between, so the "b" stays.
  EXPECT_EQ(trilha_nucleo_de_digitos("a1b2c"), "1b2");
  EXPECT_EQ(trilha_palavra_normal("Março,"), "marco");
}

}  // namespace
}  // namespace qel::trilha
