/*
 * Turns dictionary markup into plain text and checks the result at each stage. Wikitext and HTML
 * are first cleaned as single strings, then a whole Wiktionary page is split into word classes
 * with their definitions. On those classes a lone "ver" entry is recognised as a reference to
 * another word, and the meaning is also taken from a Dicio page. The functions are called directly
 * on literals, so nothing here needs a server.
 */
#include "busca/marcacao.hpp"

#include <gtest/gtest.h>

#include "busca/dicionario.hpp"

namespace qel::busca {
namespace {

// Apostrophes go in pairs, so the three on each side of "casa" leave one. Scope templates keep
// their last part in parentheses, while other templates vanish.
TEST(LimparWikitexto, Casos) {
  struct Caso {
    const char* nome;
    const char* entrada;
    const char* saida;
  };
  const Caso casos[] = {
      {"link with label, bold", "[[substantivo|Substantivo]] de '''casa'''", "Substantivo de 'casa'"},
      {"scope template", "{{escopo|pt|Botânica}} planta", "(Botânica) planta"},
      {"scope2 template, blanks", "{{ escopo2 | pt | Zoologia }} bicho", "(Zoologia) bicho"},
      {"other template", "{{gen|m}} coisa", "coisa"},
      {"unclosed link", "[[casa", "casa"},
      {"unclosed template drops the rest", "antes {{escopo|pt|X", "antes (X)"},
      // A nested template ends at the first "}}": the outer one's braces stay.
      {"nested template", "a {{x|{{y}}|z}} b", "a |z}} b"},
      {"link without label", "[[mesa]] posta", "mesa posta"},
      {"italic", "''itálico''", "itálico"},
      {"white space collapsed", "  um \t dois\n três  ", "um dois três"},
      {"empty", "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(busca_limpar_wikitexto(c.entrada), c.saida);
  }
}

// Markup is cut without decoding entities, so "&amp;" comes out as it went in. A tag is replaced
// by nothing, which keeps "Ful<b>an</b>o" one word.
TEST(SemTags, Casos) {
  struct Caso {
    const char* nome;
    const char* entrada;
    const char* saida;
  };
  const Caso casos[] = {
      {"link around a user name", "<a href=\"//commons.wikimedia.org/wiki/User:Fulano\" title=\"User:Fulano\">Fulano</a>",
       "Fulano"},
      {"lone >", "a > b", "a b"},
      {"unclosed < drops the rest", "Fulano <span class", "Fulano"},
      {"entities kept", "Tom &amp; Jerry", "Tom &amp; Jerry"},
      {"tags leave no blank", "Ful<b>an</b>o", "Fulano"},
      {"blanks collapsed", "<p> um </p>\n<p>dois</p>", "um dois"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(busca_sem_tags(c.entrada), c.saida);
  }
}

// Only what lies between the "-pt-" and "-es-" headers counts, with either kind of line ending.
// "Substantivo" is full after "quarta", so "quinta", "sexta" and the line under "Tradução" are
// dropped.
TEST(ClassesDoWikitexto, SecaoPortuguesaQuatroDefinicoes) {
  const char* wikitexto =
      "={{-en-}}=\n==Substantivo==\n# house\n"
      "={{-pt-}}=\r\n"
      "==Substantivo==\r\n"
      "# [[construção|Construção]] para morar\n"
      "#: exemplo que não conta\n"
      "#* citação que não conta\n"
      "# segunda\n# terceira\n## quarta\n# quinta\n# sexta\n"
      "===Tradução===\n# não é classe nova\n"
      "==Verbo==\n"
      "==Adjetivo {{x}}==\n# vai para Verbo\n"
      "=={{-pt-}}==\n"
      "={{-es-}}=\n==Sustantivo==\n# casa\n";
  const auto classes = busca_classes_do_wikitexto(wikitexto);
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0].classe, "Substantivo");
  EXPECT_EQ(classes[0].definicoes,
            (std::vector<std::string>{"Construção para morar", "segunda", "terceira", "quarta"}));
  // "===" headers are not classes, and a header holding "{{" is ignored: their definitions go to the last class.
  EXPECT_EQ(classes[1].classe, "Verbo");
  EXPECT_EQ(classes[1].definicoes, (std::vector<std::string>{"vai para Verbo"}));
}

// A class without definitions is left out, and so is a definition with no class before it;
// examples marked "#:" do not count as definitions.
TEST(ClassesDoWikitexto, SemPortuguesOuSemDefinicoes) {
  EXPECT_TRUE(busca_classes_do_wikitexto("={{-en-}}=\n==Noun==\n# a house\n").empty());
  EXPECT_TRUE(busca_classes_do_wikitexto("={{-pt-}}=\n==Substantivo==\n#: só exemplo\n").empty());
  EXPECT_TRUE(busca_classes_do_wikitexto("={{-pt-}}=\n# definição antes de classe\n").empty());
  EXPECT_TRUE(busca_classes_do_wikitexto("").empty());
}

// The reference must be the sole definition. "ver" is matched without regard to case or accent,
// but the word after it keeps its own case: "Vér  Casa " gives "Casa".
TEST(Remissao, SoUmaPalavraDepoisDeVer) {
  auto uma = [](std::string definicao) { return std::vector<Definicoes>{{"Substantivo", {std::move(definicao)}}}; };
  EXPECT_EQ(busca_remissao(uma("ver casa")), "casa");
  EXPECT_EQ(busca_remissao(uma("Vér  Casa ")), "Casa");
  EXPECT_EQ(busca_remissao(uma("VER casa")), "casa");
  EXPECT_EQ(busca_remissao(uma("ver casa grande")), std::nullopt);
  EXPECT_EQ(busca_remissao(uma("verde")), std::nullopt);
  EXPECT_EQ(busca_remissao(uma("ver ")), std::nullopt);
  EXPECT_EQ(busca_remissao({{"Substantivo", {"ver casa", "outra"}}}), std::nullopt);
  EXPECT_EQ(busca_remissao({}), std::nullopt);
}

// The paragraph is found by a class beginning with "significado", even if other classes follow.
// Its text loses the tags and ends before "Etimologia:".
TEST(SignificadoDicio, Extracao) {
  EXPECT_EQ(busca_significado_dicio(
                "<p class=\"significado textonovo\"><span>Doce</span> feito de amendoim. Etimologia: x</p>"),
            "Doce feito de amendoim.");
  EXPECT_EQ(busca_significado_dicio("<p class=\"outra\">nada</p>"), std::nullopt);
  EXPECT_EQ(busca_significado_dicio("<p class=\"significado\""), std::nullopt);     // no ">"
  EXPECT_EQ(busca_significado_dicio("<p class=\"significado\">sem fim"), std::nullopt);  // no "</p>"
}

}  // namespace
}  // namespace qel::busca
