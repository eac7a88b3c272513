/*
 * Checks the robots.txt rules from the file's text to the final answer. Most tests hand a whole
 * file to Robots::analisar and ask the result for permite or atraso; the two fixed answers for a
 * missing file are asked directly. The lower layer is tested on its own too: robots_normalizar
 * gives paths and patterns one spelling, and robots_casa matches a pattern against a path. The
 * tests share no state, so a new rule usually means a new table row and no new code.
 */
#include "crawler/robots.hpp"

#include <gtest/gtest.h>

namespace qel::crawler {
namespace {

// One row is one question to one file. The agent is not a field because analisar takes only the
// text: the rows count on QelBrowser being the token it looks for. The name serves only to
// identify a failing row.
struct Caso {
  const char* nome;
  const char* robots;
  const char* caminho;
  // The answer for the whole file, not for a single rule, so a row with several rules also fixes
  // which of them wins.
  bool permitido;
};

// RFC 9309's rules, each with the smallest file that shows it.
const Caso kCasos[] = {
    // Groups and the product token.
    {"sem arquivo de regras", "", "/qualquer", true},
    {"grupo * aplica", "User-agent: *\nDisallow: /privado\n", "/privado/x", false},
    {"grupo * não toca o resto", "User-agent: *\nDisallow: /privado\n", "/publico", true},
    {"nosso grupo vence o *", "User-agent: *\nDisallow: /\n\nUser-agent: QelBrowser\nDisallow: /privado\n", "/a", true},
    {"nosso grupo aplica as próprias regras", "User-agent: *\nDisallow: /\nUser-agent: QelBrowser\nDisallow: /privado\n",
     "/privado", false},
    {"token sem caixa", "User-agent: qelbrowser\nDisallow: /x\n", "/x", false},
    {"token com versão", "User-agent: QelBrowser/1.0\nDisallow: /x\n", "/x", false},
    {"outro robô não nos toca", "User-agent: OutroRobo\nDisallow: /\n", "/x", true},
    {"prefixo do token não é o token", "User-agent: Qel\nDisallow: /\n", "/x", true},
    {"várias linhas de agente num grupo", "User-agent: OutroRobo\nUser-agent: QelBrowser\nDisallow: /x\n", "/x", false},
    {"grupos do token se juntam",
     "User-agent: QelBrowser\nDisallow: /a\n\nUser-agent: OutroRobo\nDisallow: /b\n\nUser-agent: QelBrowser\nDisallow: /c\n",
     "/c", false},
    {"regra depois de outro agente é de outro grupo", "User-agent: QelBrowser\nDisallow: /a\nUser-agent: OutroRobo\nDisallow: /b\n",
     "/b", true},
    {"regras antes de qualquer agente não contam", "Disallow: /\nUser-agent: *\nDisallow: /x\n", "/y", true},
    {"Disallow vazio permite tudo", "User-agent: *\nDisallow:\n", "/x", true},
    // Longest match, allow on a tie.
    {"o mais longo vence (allow)", "User-agent: *\nDisallow: /\nAllow: /pub\n", "/publico", true},
    {"o mais longo vence (disallow)", "User-agent: *\nAllow: /\nDisallow: /priv\n", "/privado", false},
    {"empate: allow", "User-agent: *\nDisallow: /pasta\nAllow: /pasta\n", "/pasta/x", true},
    {"empate em qualquer ordem", "User-agent: *\nAllow: /pasta\nDisallow: /pasta\n", "/pasta/x", true},
    {"nenhuma regra casa", "User-agent: *\nDisallow: /a\n", "/b", true},
    // Wildcards.
    {"* no meio", "User-agent: *\nDisallow: /*.gif\n", "/img/x.gif?v=1", false},
    {"$ fim", "User-agent: *\nDisallow: /*.gif$\n", "/x.gif", false},
    {"$ fim não casa com mais", "User-agent: *\nDisallow: /*.gif$\n", "/x.gif?v=1", true},
    {"$ só no fim", "User-agent: *\nDisallow: /x$\n", "/x/", true},
    {"$ no meio é literal", "User-agent: *\nDisallow: /a$b\n", "/a$bc", false},
    {"* vazio", "User-agent: *\nDisallow: /a*b\n", "/ab", false},
    {"vários *", "User-agent: *\nDisallow: /a*b*c$\n", "/a1b2b3c", false},
    {"vários * sem o fim", "User-agent: *\nDisallow: /a*b*c$\n", "/a1b2c3", true},
    {"padrão sem barra ganha uma", "User-agent: *\nDisallow: privado\n", "/privado", false},
    {"allow mais longo com * vence", "User-agent: *\nDisallow: /a\nAllow: /a*z\n", "/a/z", true},
    // Paths and their encoding.
    {"consulta conta", "User-agent: *\nDisallow: /busca?q=\n", "/busca?q=gatos", false},
    {"sem a consulta", "User-agent: *\nDisallow: /busca?q=\n", "/busca", true},
    {"caminho vazio é /", "User-agent: *\nDisallow: /$\n", "", false},
    {"não reservado codificado = literal", "User-agent: *\nDisallow: /%7Ejoe\n", "/~joe/x", false},
    {"literal = não reservado codificado", "User-agent: *\nDisallow: /~joe\n", "/%7ejoe", false},
    {"barra codificada não é barra", "User-agent: *\nDisallow: /a%2Fb\n", "/a/b", true},
    {"barra codificada casa consigo", "User-agent: *\nDisallow: /a%2fb\n", "/a%2Fb", false},
    {"UTF-8 na regra, codificado no caminho", "User-agent: *\nDisallow: /ação\n", "/a%C3%A7%C3%A3o", false},
    {"codificado na regra, caixa baixa no caminho", "User-agent: *\nDisallow: /%C3%A7\n", "/%c3%a7", false},
    {"maiúsculas contam", "User-agent: *\nDisallow: /Privado\n", "/privado", true},
    {"/robots.txt sempre permitido", "User-agent: *\nDisallow: /\n", "/robots.txt", true},
    // Syntax.
    {"chaves sem caixa", "USER-AGENT: *\nDISALLOW: /x\n", "/x", false},
    {"comentários", "# topo\nUser-agent: * # todos\nDisallow: /x # nada aqui\n", "/x", false},
    {"comentário no valor", "User-agent: *\nDisallow: /a#b\n", "/a", false},
    {"CRLF", "User-agent: *\r\nDisallow: /x\r\n", "/x", false},
    {"CR sozinho", "User-agent: *\rDisallow: /x\r", "/x", false},
    {"BOM", "\xEF\xBB\xBFUser-agent: *\nDisallow: /x\n", "/x", false},
    {"espaços em volta", "  User-agent :  *  \n\tDisallow:\t/x \n", "/x", false},
    {"linha sem dois-pontos é ignorada", "User-agent: *\nDisallow /x\nDisallow: /y\n", "/x", true},
    {"Sitemap entre regras não muda o grupo", "User-agent: *\nSitemap: https://x/s.xml\nDisallow: /x\n", "/x", false},
    {"chave desconhecida", "User-agent: *\nFoo: bar\nDisallow: /x\n", "/x", false},
    // Records that are not rules (Sitemap, Crawl-delay, unknown keys) neither start nor end a group.
    {"Crawl-delay entre agentes não fecha o grupo",
     "User-agent: QelBrowser\nCrawl-delay: 5\nUser-agent: *\nDisallow: /private\n", "/private/x", false},
    {"Sitemap entre agentes não fecha o grupo",
     "User-agent: OutroRobo\nSitemap: https://x/s.xml\nUser-agent: QelBrowser\nDisallow: /x\n", "/x", false},
    {"chave desconhecida entre agentes não fecha o grupo",
     "User-agent: QelBrowser\nFoo: bar\nUser-agent: OutroRobo\nDisallow: /x\n", "/x", false},
    {"vários registros entre agentes",
     "User-agent: QelBrowser\nSitemap: a\n# nota\nCrawl-delay: 1\nFoo: bar\nUser-agent: OutroRobo\nDisallow: /x\n", "/x", false},
    {"o grupo seguinte continua à parte",
     "User-agent: QelBrowser\nCrawl-delay: 5\nUser-agent: *\nDisallow: /a\nUser-agent: OutroRobo\nDisallow: /b\n", "/b", true},
    {"Sitemap depois das regras não junta o agente seguinte",
     "User-agent: QelBrowser\nDisallow: /a\nSitemap: https://x/s.xml\nUser-agent: OutroRobo\nDisallow: /b\n", "/b", true},
    {"Sitemap antes de qualquer agente não abre grupo",
     "Sitemap: https://x/s.xml\nDisallow: /x\nUser-agent: *\nDisallow: /y\n", "/x", true},
};

// Rows are parsed separately and cannot influence each other. For a row with competing rules,
// count the pattern's length: with "Disallow: /" (1 byte) and "Allow: /pub" (4 bytes), "/publico"
// matches both and the longer one allows it. With "/a" against "/a*z" the star counts as well, 2
// bytes to 4, so "/a/z" is allowed.
TEST(Robots, RegrasDaNorma) {
  for (const Caso& c : kCasos) {
    // The expectation below is the same line for the whole table; without the name in the trace a
    // failure would not say which rule broke.
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(Robots::analisar(c.robots).permite(c.caminho), c.permitido);
  }
}

// These two objects come from no text, so they stand for the outcome of the fetch itself.
TEST(Robots, RespostasSemArquivo) {
  // 4xx: no rules; 5xx or unreachable: nothing, except the file itself.
  EXPECT_TRUE(Robots::permitir_tudo().permite("/x"));
  EXPECT_FALSE(Robots::negar_tudo().permite("/"));
  // A query does not get a path past the denial, while the next line shows the one path that does.
  EXPECT_FALSE(Robots::negar_tudo().permite("/x?y"));
  EXPECT_TRUE(Robots::negar_tudo().permite("/robots.txt"));
}

// A delay counts only if the entire value is a number that is not negative: "2s" gives none rather
// than 2 seconds. Fractions are kept down to milliseconds, so 0.5 becomes 500. A group naming our
// token replaces the * group here as it does for the path rules, which is why 3 wins over 9.
TEST(Robots, CrawlDelay) {
  struct CasoAtraso {
    const char* robots;
    // Empty means that the file sets no usable delay for our agent, which is a different answer
    // from a delay of zero.
    std::optional<std::chrono::milliseconds> atraso;
  };
  // The cap is 24 × 60 × 60 × 1000 = 86,400,000 ms. It also keeps a value such as 1e300, far
  // outside the range of a 64-bit count, from reaching the conversion to milliseconds.
  const CasoAtraso casos[] = {
      {"User-agent: *\nCrawl-delay: 2\n", std::chrono::milliseconds(2000)},
      {"User-agent: *\nCrawl-delay: 0.5\n", std::chrono::milliseconds(500)},
      {"User-agent: *\nCrawl-delay: abc\n", std::nullopt},
      {"User-agent: *\nCrawl-delay: -1\n", std::nullopt},
      {"User-agent: *\nCrawl-delay: 2s\n", std::nullopt},
      {"User-agent: *\nCrawl-delay: 1e300\n", std::chrono::milliseconds(86'400'000)},  // capped at a day
      {"User-agent: OutroRobo\nCrawl-delay: 9\n", std::nullopt},
      {"User-agent: *\nCrawl-delay: 9\nUser-agent: QelBrowser\nCrawl-delay: 3\n", std::chrono::milliseconds(3000)},
      // A delay between two user-agent lines of one group is for the agents named above it.
      {"User-agent: QelBrowser\nCrawl-delay: 5\nUser-agent: *\nDisallow: /p\n", std::chrono::milliseconds(5000)},
      {"User-agent: OutroRobo\nCrawl-delay: 9\nUser-agent: QelBrowser\nDisallow: /x\n", std::nullopt},
      {"User-agent: OutroRobo\nUser-agent: QelBrowser\nCrawl-delay: 4\n", std::chrono::milliseconds(4000)},
      {"Crawl-delay: 4\nUser-agent: *\nDisallow: /x\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const CasoAtraso& c : casos) {
    // There is no name field here, so the file's own text identifies the row.
    SCOPED_TRACE(c.robots);
    // Compares the optionals themselves: an expected nullopt is not met by a delay of 0 ms.
    EXPECT_EQ(Robots::analisar(c.robots).atraso(), c.atraso);
  }
}

// One spelling for each path makes a plain byte comparison enough later on. Escapes of unreserved
// characters are decoded ("%41%42" is "AB"), other escapes stay but get upper-case digits, and raw
// bytes outside the allowed set are encoded one by one, so the two UTF-8 bytes of "ç" give
// "%C3%A7". A broken escape such as "%4" or "%zz" is left as it is, and so are "*" and "$", which
// a pattern still needs as operators.
TEST(Robots, Normalizacao) {
  struct CasoNormal {
    const char* entrada;
    const char* saida;
  };
  const CasoNormal casos[] = {
      {"/a%7e", "/a~"},         {"/a%2f", "/a%2F"},  {"/ç", "/%C3%A7"}, {"/a b", "/a%20b"},
      {"/%", "/%"},             {"/%4", "/%4"},      {"/%zz", "/%zz"},  {"/*$", "/*$"},
      {"/%41%42", "/AB"},       {"/\x7f", "/%7F"},
  };
  for (const CasoNormal& c : casos) {
    SCOPED_TRACE(c.entrada);
    EXPECT_EQ(robots_normalizar(c.entrada), c.saida);
  }
}

// No clock is read here: a matcher that backtracks without bound shows up as a test that does not
// finish.
TEST(Robots, PadraoLongoDemaisNaoCasaNemGastaTempo) {
  // A pattern with more literal bytes than the path is refused before any search; many stars stay linear.
  std::string padrao = "/";
  // Gives 100,001 literal bytes, the slash included, against a path of 5, so no placement of the
  // stars could ever match.
  for (int i = 0; i < 100'000; ++i) padrao += "a*";
  EXPECT_FALSE(robots_casa(padrao, "/aaaa"));
  std::string caminho = "/" + std::string(3000, 'a');
  // Stars in a row mean the same as one star, and the "$" forces the final "a" onto the last byte
  // of the path.
  EXPECT_TRUE(robots_casa("/" + std::string(500, '*') + "a$", caminho));
  // Only 5 literal bytes against 3001, so the length check does not help. The path has no "b", and
  // trying each placement of the three "a" would take about 4.5 billion attempts.
  EXPECT_FALSE(robots_casa("/*a*a*a*b", caminho));
}

}  // namespace
}  // namespace qel::crawler
