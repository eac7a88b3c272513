#include "crawler/links.hpp"

#include "crawler/aninhamento.hpp"

#include <gtest/gtest.h>

namespace qel::crawler {
namespace {

std::vector<std::string> textos(const std::vector<base::UrlResolvida>& links) {
  std::vector<std::string> r;
  for (const auto& l : links) r.push_back(l.texto);
  return r;
}

TEST(Links, CasosDeMarcacao) {
  struct Caso {
    const char* nome;
    const char* html;
    std::vector<std::string> esperado;
  };
  const Caso casos[] = {
      {"a e area em ordem", "<a href='/x'>x</a><map><area href='y.html'></map><a href=\"z?q=1#frag\">",
       {"http://s.exemplo/x", "http://s.exemplo/p/y.html", "http://s.exemplo/p/z?q=1"}},
      {"relativos", "<a href='?q=2'><a href='../r'><a href='#topo'><a href='./s/./t/../u'>",
       {"http://s.exemplo/p/q?q=2", "http://s.exemplo/r", "http://s.exemplo/p/q", "http://s.exemplo/p/s/u"}},
      {"base href", "<head><base href='http://s.exemplo/base/'></head><a href='x'>", {"http://s.exemplo/base/x"}},
      {"só o primeiro base", "<base href='/um/'><base href='/dois/'><a href='x'>", {"http://s.exemplo/um/x"}},
      {"base relativo", "<base href='../q/'><a href='x'>", {"http://s.exemplo/q/x"}},
      {"rel nofollow", "<a rel='nofollow' href='/a'><a rel='external NoFollow' href='/b'><a rel='noopener' href='/c'>",
       {"http://s.exemplo/c"}},
      {"meta robots nofollow", "<meta name='robots' content='index, nofollow'><a href='/a'>", {}},
      {"meta robots none", "<meta name='ROBOTS' content='NONE'><a href='/a'>", {}},
      {"meta robots noindex segue", "<meta name='robots' content='noindex'><a href='/a'>", {"http://s.exemplo/a"}},
      {"esquemas que não são web",
       "<a href='javascript:alert(1)'><a href='mailto:a@b'><a href='data:text/html,x'><a href='file:///etc/passwd'>"
       "<a href='ftp://s.exemplo/x'><a href='tel:123'>",
       {}},
      {"normalizados e sem repetir",
       "<a href='HTTP://S.Exemplo:80/a#1'><a href='/a#2'><a href='https://s.exemplo:443/b'><a href='http://s.exemplo:8080/c'>",
       {"http://s.exemplo/a", "https://s.exemplo/b", "http://s.exemplo:8080/c"}},
      {"credenciais caem", "<a href='http://eu:senha@s.exemplo/x'>", {"http://s.exemplo/x"}},
      {"espaços e quebras no href", "<a href='  /a\n/b  '><a href='/c d'>", {"http://s.exemplo/a/b", "http://s.exemplo/c%20d"}},
      {"entidades no href", "<a href='/a?x=1&amp;y=2'>", {"http://s.exemplo/a?x=1&y=2"}},
      {"sem href e href vazio", "<a name='x'><a href=''>", {"http://s.exemplo/p/q"}},
      {"outro host fica (o rastreio filtra)", "<a href='//outro.exemplo/x'>", {"http://outro.exemplo/x"}},
      {"marcação quebrada", "<a href='/a'<a href=/b>x</a><a href=\"/c", {"http://s.exemplo/a"}},
      {"dentro de template e tabela", "<table><tr><td><a href='/t'></td></tr></table><template><a href='/u'></template>",
       {"http://s.exemplo/t", "http://s.exemplo/u"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(textos(crawler_extrair_links(c.html, "http://s.exemplo/p/q")), c.esperado);
  }
}

TEST(Links, CaminhoParaRobots) {
  const auto links = crawler_extrair_links("<a href='/a/b?c=d#e'><a href='http://s.exemplo'>", "http://s.exemplo/");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].caminho, "/a/b?c=d");
  EXPECT_EQ(links[1].caminho, "/");
  EXPECT_EQ(links[1].partes.porta, 80);
  EXPECT_EQ(links[1].partes.host, "s.exemplo");
}

TEST(Links, FazendaDeLinksTemTeto) {
  std::string html;
  for (int i = 0; i < 5000; ++i) html += "<a href='/l" + std::to_string(i) + "'>x</a>";
  EXPECT_EQ(crawler_extrair_links(html, "http://s.exemplo/").size(), kMaxLinksPorPagina);
}

// Shapes that make a tree builder's open-element stack deep (each would take the parser minutes to hours at
// these sizes): the link after them is still found, and the parse stays cheap.
TEST(Links, AninhamentoHostilFicaLimitado) {
  struct Caso {
    const char* nome;
    const char* pedaco;
    int vezes;
  };
  const Caso casos[] = {
      {"div aninhados", "<div>", 200'000},
      {"formatação", "<b>", 200'000},
      {"a mal aninhado", "<a name='x'><div></a>", 50'000},
      {"fim que não fecha nada", "<div></span>", 100'000},
      {"li sem fim", "<ul><li>", 40'000},
      {"svg", "<svg><g>", 100'000},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    std::string html;
    for (int i = 0; i < c.vezes; ++i) html += c.pedaco;
    html += "<a href='/fundo'>";
    const auto links = textos(crawler_extrair_links(html, "http://s.exemplo/"));
    ASSERT_FALSE(links.empty());
    EXPECT_EQ(links.back(), "http://s.exemplo/fundo");
  }
}

TEST(Links, LimitarAninhamento) {
  struct Caso {
    const char* nome;
    std::string entrada;
    std::string saida;
  };
  std::string fundo, fundo_limitado;
  for (std::size_t i = 0; i < kMaxAninhamento + 2; ++i) {
    fundo += "<div>";
    if (i < kMaxAninhamento) fundo_limitado += "<div>";
  }
  const Caso casos[] = {
      {"comum fica igual", "<p>a <a href='/x'>b</a></p><ul><li>1<li>2</ul>", "<p>a <a href='/x'>b</a></p><ul><li>1<li>2</ul>"},
      {"formatação sai", "<b>x</b><FONT color=red>y</font>", "xy"},
      {"teto de aninhamento", fundo + "<a href='/a'><span>t", fundo_limitado + "<a href='/a'>t"},
      {"script não conta", "<script>if (a<b) x='<div>'</script><a href=/s>", "<script>if (a<b) x='<div>'</script><a href=/s>"},
      {"aspas guardam >", "<a title='a>b' href='/q'>", "<a title='a>b' href='/q'>"},
      {"comentário", "<!-- <b> --><i>x", "<!-- <b> -->x"},
      {"etiqueta cortada", "<div><a href='/x", "<div><a href='/x"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(crawler_limitar_aninhamento(c.entrada), c.saida);
  }
}

}  // namespace
}  // namespace qel::crawler
