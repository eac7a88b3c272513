/*
 * Checks the text helpers of the trails and the building of a step, with direct calls and no
 * server. All but the last test walk a local table of inputs and expected outputs, and
 * SCOPED_TRACE names the row that failed. The last one follows a date and a source into a finished
 * Passo.
 */
#include "trilha/textos.hpp"

#include <gtest/gtest.h>

#include "trilha/passo.hpp"

namespace qel::trilha {
namespace {

TEST(TextosTrilha, DecodificarEntidades) {
  struct Caso {
    const char* nome;
    const char* entrada;
    const char* saida;
  };
  // Decoding is a single pass: in "&amp;lt;" the first reference becomes "&" and the "lt;" after
  // it is not read again, giving "&lt;". A reference that cannot be decoded stays as written. The
  // length limit counts the "#": "#00000065" has 9 characters and gives "A", while one more zero
  // leaves the text alone. Runs of blanks shrink to one and the ends are trimmed, but tabs and
  // inner line breaks survive.
  const Caso casos[] = {
      {"& decodificado não volta a decodificar", "a &amp;lt; b", "a &lt; b"},
      {"nbsp vira um branco só", "x&nbsp;&nbsp;y", "x y"},
      {"decimal", "&#233;", "é"},
      {"hexadecimal", "&#xE9;", "é"},
      {"hexadecimal maiúsculo e sinal", "&#X+E9;", "é"},
      {"decimal com sinal", "&#+65;", "A"},
      {"160 numérico é branco", "a&#160;b", "a b"},
      {"nomeadas em ordem", "&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"surrogate fica", "&#xD800;", "&#xD800;"},
      {"acima de U+10FFFF fica", "&#x110000;", "&#x110000;"},
      {"nome desconhecido fica", "&bogus;", "&bogus;"},
      {"sem dígitos fica", "&#x;", "&#x;"},
      {"só sinal fica", "&#+;", "&#+;"},
      {"nome vazio fica", "a&;b", "a&;b"},
      {"sem ponto e vírgula", "a & b", "a & b"},
      {"nome de 10 caracteres fica", "&#000000065;", "&#000000065;"},
      {"nome de 9 caracteres", "&#00000065;", "A"},
      {"outro caractere no número", "&#6x5;", "&#6x5;"},
      {"brancos aparados e juntados", "  a   b  ", "a b"},
      {"tabulação mantida", "a\tb", "a\tb"},
      {"quebra de linha mantida", " a\n b ", "a\n b"},
      {"vazio", "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(trilha_decodificar_entidades(c.entrada), c.saida);
  }
}

TEST(TextosTrilha, MaiusculaInicial) {
  struct Caso {
    const char* entrada;
    const char* saida;
  };
  // The initial may grow, as "ß" becomes "SS", and "ǆ" takes its full upper case, not its title
  // case. A byte that is not valid UTF-8 leaves the text unchanged. The "\xff" literal is split
  // because the letters a, b and c would otherwise be read as more hexadecimal digits.
  const Caso casos[] = {
      {"ßa", "SSa"}, {"", ""}, {"presidente da câmara", "Presidente da câmara"}, {"ébano", "Ébano"},
      {"Já", "Já"},  {"1º lugar", "1º lugar"}, {"ǆ", "Ǆ"}, {"\xff" "abc", "\xff" "abc"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada);
    EXPECT_EQ(trilha_maiuscula_inicial(c.entrada), c.saida);
  }
}

TEST(TextosTrilha, TemaSensivel) {
  struct Caso {
    const char* texto;
    bool sensivel;
  };
  // Case is ignored for accented letters too ("DIAGNÓSTICO"). "Conversa" and "Converteu-se" differ
  // in result, so the shared "Conver" must not be enough to match.
  const Caso casos[] = {
      {"Foi internado no hospital", true},
      {"Saúde", true},
      {"Jogou no Santos", false},
      {"DIAGNÓSTICO tardio", true},
      {"Orientação sexual", true},
      {"o filhote nasceu", true},  // a plain substring: no word boundaries
      {"novo processador", true},
      {"Conversa com a imprensa", false},
      {"Converteu-se", true},
      {"", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(trilha_tema_sensivel(c.texto), c.sensivel);
  }
}

TEST(TextosTrilha, EnderecoComConsulta) {
  struct Caso {
    const char* nome;
    const char* base;
    std::vector<std::pair<std::string, std::string>> pares;
    const char* saida;
  };
  // Pairs keep their given order and are joined with "?" or, when the base already has a query,
  // with "&". Encoding works byte by byte, so "ç" becomes "%C3%A7". A base that is relative or
  // empty gives an empty result, not a partial address.
  const Caso casos[] = {
      {"brancos viram mais", "http://127.0.0.1:8/w/api.php", {{"format", "json"}, {"query", "vila serena antiga"}},
       "http://127.0.0.1:8/w/api.php?format=json&query=vila+serena+antiga"},
      {"depois da consulta existente", "http://127.0.0.1:8/sparql?a=1", {{"q", "x"}}, "http://127.0.0.1:8/sparql?a=1&q=x"},
      {"bytes UTF-8 e reservados", "http://127.0.0.1:8/a", {{"t", "Ação & {x}=*-._"}},
       "http://127.0.0.1:8/a?t=A%C3%A7%C3%A3o+%26+%7Bx%7D%3D*-._"},
      {"sem pares", "http://127.0.0.1:8/a", {}, "http://127.0.0.1:8/a"},
      {"base relativa", "/w/api.php", {{"a", "b"}}, ""},
      {"base vazia", "", {{"a", "b"}}, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(trilha_endereco_com_consulta(c.base, c.pares), c.saida);
  }
}

TEST(TextosTrilha, AtribuirCopiaADataEZeraOResto) {
  // The values are positional: quando, duvida, ordem and ano, each checked below in the step that
  // receives it.
  const DataTrilha d{"século XX", "Só se conhece o século.", 1901.0, 1901};
  const Passo p = trilha_atribuir("Q1:P1", d, "Marco", "Título", "Resumo", trilha_fonte_wikipedia("https://w/a"));
  EXPECT_EQ(p.chave, "Q1:P1");
  EXPECT_EQ(p.quando, "século XX");
  EXPECT_EQ(p.duvida, "Só se conhece o século.");
  EXPECT_EQ(p.ordem, 1901.0);
  EXPECT_EQ(p.ano, 1901);
  EXPECT_EQ(p.rotulo, "Marco");
  EXPECT_EQ(p.titulo, "Título");
  EXPECT_EQ(p.resumo, "Resumo");
  EXPECT_EQ(p.fontes, (std::vector<FonteTrilha>{{"Wikipédia", "https://w/a"}}));
  // Fields that trilha_atribuir takes no argument for must come out unset or empty.
  EXPECT_FALSE(p.foto || p.secao || p.secao_nome);
  EXPECT_TRUE(p.itens.empty());
  EXPECT_TRUE(p.termo.empty());
}

}  // namespace
}  // namespace qel::trilha
