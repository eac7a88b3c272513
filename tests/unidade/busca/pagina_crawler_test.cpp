/*
 * Takes the title, the description and a short form of the address from raw page text, and decodes
 * character references on the way. The functions work on strings, not on a parsed document, so
 * many cases fix what happens with unclosed or unusual markup: text is left as it was, or the
 * result is empty.
 */
#include "crawler/pagina.hpp"

#include <gtest/gtest.h>

namespace qel::crawler {
namespace {

// Names are case-sensitive, so "&LT;" stays. Numbers must be real code points: D800 is a surrogate
// and 1114112 is one past the last, so both stay as written.
TEST(DecodificarEntidades, Casos) {
  struct Caso {
    const char* entrada;
    const char* saida;
  };
  const Caso casos[] = {
      {"x &amp;lt; y", "x &lt; y"},  // one pass only
      {"&LT;", "&LT;"},
      {"&unknown;", "&unknown;"},
      {"&#65;&#x41;&#X41;&#+65;", "AAAA"},
      {"a&#160;b&nbsp;c", "a b c"},
      {"&#xD800;", "&#xD800;"},
      {"&#1114112;", "&#1114112;"},
      {"&#0000000065;", "&#0000000065;"},  // an 11-byte name is not a reference
      // The ";" is looked for only as far as the longest name: 9 bytes decode, 10 do not.
      {"&#00000065;", "A"},
      {"&#000000065;", "&#000000065;"},
      {"&&amp;&&#65;&", "&&&A&"},
      {"&amp", "&amp"},
      {"&#;&#x;", "&#;&#x;"},
      {"&quot;&apos;&gt;", "\"'>"},
      {"&#x20AC; &#128512;", "\u20AC \U0001F600"},
      {"sem ponto e vírgula & fim", "sem ponto e vírgula & fim"},
      {"&", "&"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada);
    EXPECT_EQ(crawler_decodificar_entidades(c.entrada), c.saida);
  }
  // Decodes to a single zero byte, which a plain literal could not express as the expected value.
  EXPECT_EQ(crawler_decodificar_entidades(std::string_view("&#0;", 4)), std::string(1, '\0'));
}

TEST(TituloDaPagina, Casos) {
  EXPECT_EQ(crawler_titulo("<html><TITLE> Preço &amp; cia </TITLE>"), "Preço & cia");
  EXPECT_EQ(crawler_titulo("<title lang=pt>Um\n  dois</title>"), "Um\n  dois");  // inner white space kept
  EXPECT_EQ(crawler_titulo("<p>sem título</p>"), "");
  EXPECT_EQ(crawler_titulo("<title"), "");
  EXPECT_EQ(crawler_titulo("<title>aberto"), "");
  EXPECT_EQ(crawler_titulo("<title></title>"), "");
  // Lower-casing "İ" grows the text: the title then comes from the lower-cased copy.
  EXPECT_EQ(crawler_titulo("İ<title>ABC</title>"), "abc");
}

// The first description is too short, so the next one is used. Nineteen characters are still too
// few, and attributes count only in double quotes.
TEST(DescricaoDaPagina, Casos) {
  EXPECT_EQ(crawler_descricao("<meta name=\"description\" content=\"curta demais\">"
                              "<META PROPERTY=\"og:description\" CONTENT=\"Uma descrição   bem &amp; longa o bastante\">"),
            "Uma descrição bem & longa o bastante");
  EXPECT_EQ(crawler_descricao("<meta name=\"description\" content=\"dezenove caracteres\">"), "");
  EXPECT_EQ(crawler_descricao("<meta name=description content=\"sem aspas no nome, ignorada\">"), "");
  EXPECT_EQ(crawler_descricao("<meta name=\"description\" content='aspas simples não contam aqui'>"), "");
  EXPECT_EQ(crawler_descricao("<meta name=\"description\" content=\"sem fechar"), "");
  EXPECT_EQ(crawler_descricao(""), "");
}

TEST(FormasUrl, Casos) {
  EXPECT_EQ(crawler_formas_url("https://www.exemplo.com.br/caminho"), "exemplo.com.br");
  EXPECT_EQ(crawler_formas_url("HTTPS://exemplo.com/x"), "HTTPS:");
  EXPECT_EQ(crawler_formas_url("http://www.www.a.com:8080?x"), "a.com:8080?x");
}

}  // namespace
}  // namespace qel::crawler
