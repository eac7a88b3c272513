/*
 * Pins the exact output of the text helpers used for search: folding accents and case, splitting
 * into words, scoring a candidate, truncating, percent-encoding, flattening HTML and matching
 * phrases. Most tests run a table of rows through one loop, where SCOPED_TRACE names the row that
 * failed. The tests share no state and can run in any order. Several rows hold multi-byte
 * characters so that a change from counting characters to counting bytes shows up.
 */
#include "base/texto.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base::texto {
namespace {

// A vector of views does not compare with a vector of strings, so the pieces are copied first.
std::vector<std::string> copias(const std::vector<std::string_view>& v) { return {v.begin(), v.end()}; }

// The three folds differ on capitals. busca_sem_acentos lowercases everything;
// busca_dobrar_acentos keeps ASCII case but turns an accented capital into a plain small letter,
// so ÚNICO gives uNICO; dobrar_acentos leaves accented capitals and ñ as they are.
TEST(Dobrar, TabelasDeAcentos) {
  struct Caso {
    const char* nome;
    std::string entrada;
    std::string sem_acentos;
    std::string dobrado;
    std::string dobrado_minusculo;
  };
  // The invalid byte's literal is split before the b because a hex escape would take that b as one
  // more digit.
  const Caso casos[] = {
      {"maiusculas acentuadas", "Coração ÚNICO", "coracao unico", "Coracao uNICO", "Coracao ÚNICO"},
      {"ascii mantem caixa no dobrar", "ÁGUA Viva", "agua viva", "aGUA Viva", "ÁGUA Viva"},
      {"enie de ambas as caixas", "Ñandú", "nandu", "nandu", "Ñandu"},
      {"posicoes vazias da tabela", "Åse Æ ß ø", "åse æ ß ø", "Åse Æ ß ø", "Åse Æ ß ø"},
      {"depois de U+00FC nada muda", "ýÿŸ", "ýÿÿ", "ýÿŸ", "ýÿŸ"},
      {"acao", "ação", "acao", "acao", "acao"},
      {"Acao", "Ação", "acao", "Acao", "Acao"},
      {"enie minusculo fica no dobrar minusculo", "ñ", "n", "n", "ñ"},
      {"utf8 invalido copiado", "a\xFF" "b", "a\xFF" "b", "a\xFF" "b", "a\xFF" "b"},
      {"vazio", "", "", "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(busca_sem_acentos(c.entrada), c.sem_acentos);
    EXPECT_EQ(busca_dobrar_acentos(c.entrada), c.dobrado);
    EXPECT_EQ(dobrar_acentos(c.entrada), c.dobrado_minusculo);
  }
}

// The result can be longer than the input: U+0130 takes two bytes and its lowercase form three, so
// folding in place would not work.
TEST(Dobrar, MinusculasCompletasDoUnicode) {
  EXPECT_EQ(minusculas("\u0130stanbul"), "i\u0307stanbul");  // one character becomes two
  EXPECT_EQ(minusculas("ΟΔΟΣ"), "οδος");                     // final sigma
  EXPECT_EQ(minusculas("ABC-xyz"), "abc-xyz");
}

TEST(Dobrar, MinusculasAsciiSoMudamAsLetrasAscii) {
  // Protocol names fold ASCII only: a host or header name must not change length or meet another by a Unicode
  // mapping (the Kelvin sign would become "k", the dotted capital I two characters).
  EXPECT_EQ(minusculas_ascii("Content-TYPE"), "content-type");
  EXPECT_EQ(minusculas_ascii("\u212Aelvin \u0130STANBUL \xff"), "\u212Aelvin \u0130stanbul \xff");
  EXPECT_TRUE(comeca_sem_caixa_ascii("SiteMap: https://x", "sitemap:"));
  // A text shorter than the prefix is no match, while an empty prefix matches.
  EXPECT_FALSE(comeca_sem_caixa_ascii("Site", "sitemap:"));
  EXPECT_FALSE(comeca_sem_caixa_ascii("\u212Aeep", "keep"));
  EXPECT_TRUE(comeca_sem_caixa_ascii("qualquer", ""));
}

TEST(Palavras, SeparacaoEPalavrasVazias) {
  struct Caso {
    const char* nome;
    std::string entrada;
    std::vector<std::string> palavras;
  };
  const Caso casos[] = {
      {"pontuacao e hifen", "Olá, mundo-2024!", {"ola", "mundo", "2024"}},
      {"vazio", "", {}},
      {"so pontuacao", "?!", {}},
      {"outras escritas e sobrescritos", "東京 x²", {"東京", "x²"}},
      {"repeticoes mantidas", "a a", {"a", "a"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(busca_palavras(c.entrada), c.palavras);
  }
  // The list also drops site, so a query made only of such words ends up with none.
  EXPECT_EQ(busca_sem_palavras_vazias({"o", "site", "da", "receita"}), std::vector<std::string>{"receita"});
  // Comparison is exact: an accented stop word is not a stop word until it is folded.
  EXPECT_EQ(busca_sem_palavras_vazias({"página", "Site"}), (std::vector<std::string>{"página", "Site"}));
}

// Splitting by a given character keeps empty pieces, so an empty text still yields one; the other
// two splitters drop them. Separators are whole code points, and blanks include U+00A0 and U+2003.
TEST(Palavras, DivisoresDeTexto) {
  EXPECT_EQ(copias(busca_dividir_por_caractere("a||b", U'|')), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(copias(busca_dividir_por_caractere("", U'|')), (std::vector<std::string>{""}));
  EXPECT_EQ(copias(busca_dividir_por_caractere("x·y", U'·')), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(copias(busca_dividir_por_nao_alfanumericos("São-Paulo!")), (std::vector<std::string>{"São", "Paulo"}));
  EXPECT_EQ(copias(busca_separar_por_espacos("\u00A0 a\t\nb\u2003 ")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(busca_caracteres("aç€😀"), (std::vector<char32_t>{U'a', U'ç', U'€', U'😀'}));
  EXPECT_EQ(contar_caracteres("aç€😀"), 4u);
}

TEST(Relevancia, FracaoDasPalavrasDaConsulta) {
  struct Caso {
    const char* nome;
    std::string consulta;
    std::string candidato;
    float esperado;
  };
  // The score is found words over query words left after the stop words, with 0 when none are
  // left. A word is found as a substring or, if long enough, without its last two letters:
  // paulistas becomes paulist, which Paulista contains. Without the length condition rio would
  // shrink to r and match Guarani.
  const Caso casos[] = {
      {"so palavras vazias", "o site da", "qualquer coisa", 0.0f},
      {"consulta vazia", "", "qualquer coisa", 0.0f},
      {"acento dobrado dos dois lados", "fotossíntese", "A fotossintese das plantas", 1.0f},
      {"radical sem as duas ultimas letras", "paulistas", "Paulista", 1.0f},
      {"palavra curta sem radical", "rio", "Guarani", 0.0f},
      {"substring em qualquer lugar", "rio", "Marionete", 1.0f},
      {"metade", "bolo cenoura", "bolo de chocolate", 0.5f},
      {"repetidas contam cada vez", "bolo bolo cenoura", "bolo", 2.0f / 3.0f},
      {"radical conta caracteres, nao bytes", "açaís", "açaí", 1.0f},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_FLOAT_EQ(busca_relevancia(c.consulta, c.candidato), c.esperado);
  }
}

TEST(Truncar, ContaCaracteresECortaNoUltimoBranco) {
  struct Caso {
    const char* nome;
    std::string texto;
    std::size_t limite;
    std::string esperado;
  };
  // The ellipsis comes on top of the limit, so abcdefgh at 4 returns five characters. For abc def
  // ghi at 6 the first six are "abc de", and the cut moves back to the blank after abc.
  const Caso casos[] = {
      {"corta no ultimo branco", "abc def ghi", 6, "abc…"},
      {"sem branco corta seco", "abcdefgh", 4, "abcd…"},
      {"exatamente o limite", "abcd", 4, "abcd"},
      {"limite zero", "abc", 0, "…"},
      {"vazio a zero", "", 0, ""},
      {"acentos contam como um", "ação é", 6, "ação é"},
      {"acentos no corte", "ação ótima", 6, "ação…"},
      {"pontuacao fica", "um, dois tres", 9, "um, dois…"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(busca_truncar(c.texto, c.limite), c.esperado);
  }
}

// Here a blank becomes %20 and a slash %2F; the form encoding in the Url test writes a blank as a
// plus sign.
TEST(Titulo, CodificacaoPorBytes) {
  EXPECT_EQ(busca_codificar_titulo("São Paulo (SP)"), "S%C3%A3o%20Paulo%20(SP)");
  EXPECT_EQ(busca_codificar_titulo("a_b-c.d,e"), "a_b-c.d,e");
  EXPECT_EQ(busca_codificar_titulo("50%/x?"), "50%25%2Fx%3F");
}

TEST(Html, TextoPlano) {
  struct Caso {
    const char* nome;
    std::string html;
    std::string texto;
  };
  // Decoding &amp; last keeps &amp;quot; from being decoded twice, which would leave a bare quote
  // mark.
  const Caso casos[] = {
      {"tag vira branco", "<b>a</b>&amp;b", "a &b"},
      {"maior solto some", "x > y", "x y"},
      {"amp decodificado por ultimo", "&amp;quot;", "&quot;"},
      {"outras entidades ficam", "&lt;", "&lt;"},
      {"nbsp e aspas", "a&nbsp;&nbsp;b &quot;c&quot;", "a b \"c\""},
      {"tag aberta ate o fim", "a <b c d", "a"},
      {"espacos colapsados", "  <p>um\n\n dois</p>  ", "um dois"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(busca_html_para_texto(c.html), c.texto);
  }
}

// A URL without scheme and host gives nullopt. The parameters go before any fragment, joined by ?
// or &, and a bare host first gains a slash.
TEST(Url, ParametrosDeFormulario) {
  EXPECT_EQ(busca_url_com_parametros("/w/api.php", {{"q", "x"}}), std::nullopt);
  EXPECT_EQ(busca_url_com_parametros("nada disso", {{"q", "x"}}), std::nullopt);
  EXPECT_EQ(busca_url_com_parametros("https://pt.wikipedia.org/w/api.php?a=1", {{"q", "são paulo"}}),
            "https://pt.wikipedia.org/w/api.php?a=1&q=s%C3%A3o+paulo");
  EXPECT_EQ(busca_url_com_parametros("http://127.0.0.1:8080/latest", {{"amount", "2.5"}, {"from", "EUR"}, {"to", "BRL"}}),
            "http://127.0.0.1:8080/latest?amount=2.5&from=EUR&to=BRL");
  EXPECT_EQ(busca_url_com_parametros("https://x.org", {{"k&=", "a*b~c"}}), "https://x.org/?k%26%3D=a*b%7Ec");
  EXPECT_EQ(busca_url_com_parametros("https://x.org/a#frag", {{"q", "1"}}), "https://x.org/a?q=1#frag");
  EXPECT_EQ(busca_url_com_parametros("https://x.org/a?", {{"q", "1"}}), "https://x.org/a?q=1");
}

TEST(Frase, CasaNoComecoDePalavra) {
  struct Caso {
    const char* nome;
    std::string texto;
    std::vector<std::string_view> frases;
    bool esperado;
  };
  // In "aclima clima" the match at index 1 follows a letter and is passed over, and the search
  // goes on to index 7. The é row needs the whole preceding character, not just its last byte, to
  // be seen as a letter. Only the start is checked: "perto d" may end inside a word.
  const Caso casos[] = {
      {"branco final da frase", "diy ", {"diy "}, true},
      {"frase que nao comeca alfanumerica casa em qualquer lugar", "site.com", {".com"}, true},
      {"lista vazia", "qualquer", {}, false},
      {"frase vazia casa tudo", "x", {""}, true},
      {"prefixo de palavra", "climatico", {"clima"}, true},
      {"meio de palavra nao", "aclimatar", {"clima"}, false},
      {"segunda ocorrencia no comeco de palavra", "aclima clima", {"clima"}, true},
      {"depois de acento nao e comeco", "éclima", {"clima"}, false},
      {"perto d", "perto do centro", {"perto d"}, true},
      {"ordem da lista", "x", {"y", "x"}, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(busca_contem_frase(c.texto, c.frases), c.esperado);
  }
}

}  // namespace
}  // namespace base::texto
