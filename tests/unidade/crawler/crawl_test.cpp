// The crawl of a fixture site served on 127.0.0.1: generated pages several levels deep, robots.txt, legacy
// charsets, errors, redirects on and off the site and to internal addresses, a huge body, a page slower than the
// time-out, links to elsewhere and an endless link generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include "base/http_testes.hpp"
#include "base/relogio.hpp"
#include "crawler/crawler.hpp"
#include "../../falsos/servidor_local.hpp"

namespace qel::crawler {
namespace {

constexpr const char* kSite = "site.qel-teste.invalid";

// Time moves only when the crawl sleeps: pauses and deadlines become exact, and a test never waits for them.
class RelogioDoSono final : public base::Relogio {
 public:
  base::Instante agora() const override {
    std::scoped_lock l(m_trava);
    return m_agora;
  }
  std::int64_t agora_unix_ms() const override { return 0; }
  base::Temporizador depois(base::Duracao, std::function<void()>) override { return {}; }
  void dormir(base::Duracao d) override {
    std::scoped_lock l(m_trava);
    m_agora += d;
    m_dormido += d;
  }
  base::Duracao dormido() const {
    std::scoped_lock l(m_trava);
    return m_dormido;
  }

 private:
  mutable std::mutex m_trava;
  base::Instante m_agora{std::chrono::hours(1)};
  base::Duracao m_dormido{0};
};

std::string pagina(const std::string& corpo) { return "<!doctype html><html><head></head><body>" + corpo + "</body></html>"; }
std::string link(const std::string& href) { return "<a href=\"" + href + "\">l</a>\n"; }

class Sitio {
 public:
  falsos::ServidorLocal servidor;

  Sitio() {
    auto& r = servidor.rotas;
    // Before any handler, so a hook runs before the crawl has the answer.
    r.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::function<void(const std::string&)> gancho;
      {
        std::scoped_lock l(m_trava);
        m_pedidos.push_back(req.path);
        m_agentes.insert(req.get_header_value("User-Agent"));
        gancho = ao_pedir;
      }
      if (gancho) gancho(req.path);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    r.Get("/robots.txt", [this](const httplib::Request&, httplib::Response& res) {
      res.status = status_robots;
      res.set_content(robots, "text/plain");
    });
    r.Get("/", [](const httplib::Request&, httplib::Response& res) {
      std::string c;
      for (int i = 0; i < 10; ++i) c += link("/n/" + std::to_string(i));
      for (const char* h : {"/privado/a", "/legado-meta", "/latin1", "/bom", "/nao-existe", "/redir-dentro", "/redir-fora",
                            "/redir-10", "/redir-meta", "/grande", "/lento", "/armadilha", "/imagem.png",
                            "http://outro.qel-teste.invalid/x", "https://site.qel-teste.invalid:8443/outra-porta",
                            "javascript:alert(1)", "mailto:a@b.c", "data:text/html,oi", "file:///etc/passwd",
                            "#so-fragmento", "/n/0#repetido"}) {
        c += link(h);
      }
      c += "<a rel=\"nofollow\" href=\"/nao-siga\">x</a>";
      res.set_content(pagina(c), "text/html");
    });
    r.Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      std::string c;
      for (int j = 0; j < 5; ++j) c += link(req.path + "/" + std::to_string(j));
      res.set_content(pagina(c), "text/html; charset=utf-8");
    });
    r.Get(R"(/n/(\d+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(pagina(link(req.path + "/fundo")), "text/html");  // depth 3: never fetched
    });
    r.Get("/legado-meta", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><meta charset=\"windows-1252\"><title>x</title></head><body>Cora\xe7\xe3o \x80 5</body></html>",
                      "text/html");
    });
    r.Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
      std::string c = "<html><body>";
      for (int i = 0; i < 20; ++i) c += "A informa\xe7\xe3o da popula\xe7\xe3o n\xe3o \xe9 s\xf3 um n\xfamero. ";
      res.set_content(c + "</body></html>", "text/html");
    });
    r.Get("/bom", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("\xEF\xBB\xBF<html><body>ação</body></html>", "text/html; charset=iso-8859-1");
    });
    r.Get("/nao-existe", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(pagina("some"), "text/html");
    });
    const auto redirecionar = [&r](const char* de, const char* para) {
      r.Get(de, [para](const httplib::Request&, httplib::Response& res) { res.set_redirect(para, 302); });
    };
    redirecionar("/redir-dentro", "http://www.site.qel-teste.invalid/destino");
    redirecionar("/redir-fora", "http://outro.qel-teste.invalid/");
    redirecionar("/redir-10", "http://10.0.0.1/");
    redirecionar("/redir-meta", "http://169.254.169.254/latest/meta-data/");
    r.Get("/destino", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(pagina("chegou"), "text/html");
    });
    r.Get("/grande", [](const httplib::Request&, httplib::Response& res) {
      constexpr std::size_t kTamanho = 20u << 20;
      res.set_content_provider(kTamanho, "text/html", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        const std::string bloco(std::min<std::size_t>(64 * 1024, kTamanho - offset), 'x');
        return sink.write(bloco.data(), bloco.size());
      });
    });
    r.Get("/lento", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock l(m_trava);
      m_liberado.wait_for(l, std::chrono::seconds(20), [this] { return m_liberar; });
      res.set_content(pagina("tarde"), "text/html");
    });
    r.Get("/imagem.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    });
    // Endless: every page offers a thousand new ones.
    r.Get(R"(/armadilha(/\d+)*)", [](const httplib::Request& req, httplib::Response& res) {
      std::string c;
      for (int i = 0; i < 1000; ++i) c += link(req.path + "/" + std::to_string(i));
      res.set_content(pagina(c), "text/html");
    });
    r.Get(R"(/privado.*)", [](const httplib::Request&, httplib::Response& res) { res.set_content(pagina("x"), "text/html"); });
    r.Get("/nao-siga", [](const httplib::Request&, httplib::Response& res) { res.set_content(pagina("x"), "text/html"); });
    EXPECT_TRUE(servidor.iniciar());
    const std::string destino = "127.0.0.1:" + std::to_string(servidor.porta());
    base::http_testes::conectar_a(std::string(kSite) + ":80", destino);
    base::http_testes::conectar_a(std::string("www.") + kSite + ":80", destino);
    base::http_testes::tratar_como_externo(destino);
  }
  ~Sitio() {
    {
      std::scoped_lock l(m_trava);
      m_liberar = true;
    }
    m_liberado.notify_all();
    servidor.parar();
    base::http_testes::limpar();
  }

  std::vector<std::string> pedidos() const {
    std::scoped_lock l(m_trava);
    return m_pedidos;
  }
  std::set<std::string> agentes() const {
    std::scoped_lock l(m_trava);
    return m_agentes;
  }

  std::string robots = "User-agent: *\nDisallow: /privado\n";
  int status_robots = 200;
  std::function<void(const std::string&)> ao_pedir;  // set before the crawl starts

 private:
  mutable std::mutex m_trava;
  std::condition_variable m_liberado;
  bool m_liberar = false;
  std::vector<std::string> m_pedidos;
  std::set<std::string> m_agentes;
};

const PaginaRastreada* achar(const std::vector<PaginaRastreada>& paginas, std::string_view caminho) {
  for (const PaginaRastreada& p : paginas) {
    if (p.url == std::string("http://") + kSite + std::string(caminho)) return &p;
  }
  return nullptr;
}

// The caller's site user agent, as its address table gives it.
const std::string kAgente = "QelBrowser/1.0 (+https://qel.exemplo)";

OpcoesCrawl opcoes_rapidas(base::Relogio* relogio) {
  OpcoesCrawl o;
  o.relogio = relogio;
  o.atraso = std::chrono::milliseconds(0);
  o.tempo_por_pedido = std::chrono::milliseconds(2000);  // real time: the slow page waits longer than this
  o.agente_usuario = kAgente;
  return o;
}

TEST(Crawl, SitioDeTesteComOrcamento60) {
  Sitio sitio;
  RelogioDoSono relogio;
  const auto r = crawler_thread_iniciar(std::string("http://") + kSite + "/", 60, opcoes_rapidas(&relogio));
  ASSERT_TRUE(r.has_value()) << r.error();
  const std::vector<PaginaRastreada>& paginas = *r;

  EXPECT_LE(paginas.size(), 60u);
  EXPECT_EQ(paginas.size(), 60u);  // the site has more than enough pages within depth 2
  std::set<std::string> urls;
  for (const PaginaRastreada& p : paginas) {
    SCOPED_TRACE(p.url);
    EXPECT_LE(p.profundidade, kProfundidadeMaxima);
    EXPECT_TRUE(p.url.starts_with(std::string("http://") + kSite + "/") ||
                p.url.starts_with(std::string("http://www.") + kSite + "/"));
    EXPECT_EQ(p.url.find("/privado"), std::string::npos);
    EXPECT_EQ(p.url.find('#'), std::string::npos);
    EXPECT_TRUE(urls.insert(p.url).second) << "repetida";
  }
  ASSERT_FALSE(paginas.empty());
  EXPECT_EQ(paginas.front().url, std::string("http://") + kSite + "/");
  EXPECT_EQ(paginas.front().profundidade, 0u);

  // What the server was asked: robots.txt first, nothing forbidden, nothing deeper than 2, no nofollow link.
  const std::vector<std::string> pedidos = sitio.pedidos();
  ASSERT_FALSE(pedidos.empty());
  EXPECT_EQ(pedidos.front(), "/robots.txt");
  for (const std::string& p : pedidos) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(p.starts_with("/privado"));
    EXPECT_EQ(p.find("/fundo"), std::string::npos);
    EXPECT_NE(p, "/nao-siga");
  }
  EXPECT_EQ(sitio.agentes(), std::set<std::string>{kAgente});

  // Legacy charsets decoded right.
  const PaginaRastreada* meta = achar(paginas, "/legado-meta");
  ASSERT_NE(meta, nullptr);
  EXPECT_NE(meta->html.find("Coração € 5"), std::string::npos) << meta->html;
  const PaginaRastreada* latin1 = achar(paginas, "/latin1");
  ASSERT_NE(latin1, nullptr);
  EXPECT_NE(latin1->html.find("A informação da população não é só um número."), std::string::npos) << latin1->html;
  const PaginaRastreada* bom = achar(paginas, "/bom");
  ASSERT_NE(bom, nullptr);
  EXPECT_NE(bom->html.find("ação"), std::string::npos);

  // Failures are pages with an empty text; redirects within the site land, the others end the page.
  for (const char* vazio : {"/nao-existe", "/grande", "/lento", "/imagem.png", "/redir-fora", "/redir-10", "/redir-meta"}) {
    SCOPED_TRACE(vazio);
    const PaginaRastreada* p = achar(paginas, vazio);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->html.empty());
  }
  bool chegou = false;
  for (const PaginaRastreada& p : paginas) chegou |= p.url == std::string("http://www.") + kSite + "/destino";
  EXPECT_TRUE(chegou);
  EXPECT_EQ(achar(paginas, "/redir-dentro"), nullptr);  // reported under the address it landed on
}

TEST(Crawl, SoOs32BitsBaixosDoOrcamentoContam) {
  Sitio sitio;
  RelogioDoSono relogio;
  const auto r = crawler_thread_iniciar(std::string("http://") + kSite + "/", (std::uint64_t{1} << 32) + 3,
                                        opcoes_rapidas(&relogio));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->size(), 3u);
  const auto zero = crawler_thread_iniciar(std::string("http://") + kSite + "/", std::uint64_t{1} << 32, opcoes_rapidas(&relogio));
  ASSERT_TRUE(zero.has_value());
  EXPECT_TRUE(zero->empty());
}

TEST(Crawl, ArmadilhaTerminaNoPrazo) {
  Sitio sitio;
  RelogioDoSono relogio;
  OpcoesCrawl o = opcoes_rapidas(&relogio);
  o.atraso = std::chrono::seconds(1);
  o.prazo = std::chrono::seconds(30);
  const auto r = crawler_thread_iniciar(std::string("http://") + kSite + "/armadilha", 100000, o);
  ASSERT_TRUE(r.has_value());
  // One second between requests on a clock that moves only in those pauses: robots.txt, then 30 pages at most.
  EXPECT_GE(r->size(), 29u);
  EXPECT_LE(r->size(), 31u);
  EXPECT_LE(relogio.dormido(), std::chrono::seconds(31));
}

TEST(Crawl, PausaEntrePedidosECrawlDelayComTeto) {
  struct Caso {
    const char* robots;
    std::chrono::milliseconds atraso;
    std::chrono::milliseconds esperado;  // per pause
  };
  const Caso casos[] = {
      {"User-agent: *\nDisallow: /privado\n", std::chrono::milliseconds(250), std::chrono::milliseconds(250)},
      {"User-agent: *\nCrawl-delay: 1\n", std::chrono::milliseconds(250), std::chrono::milliseconds(1000)},
      {"User-agent: *\nCrawl-delay: 3600\n", std::chrono::milliseconds(250), std::chrono::milliseconds(5000)},  // capped
      {"User-agent: *\nCrawl-delay: 0.1\n", std::chrono::milliseconds(250), std::chrono::milliseconds(250)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.robots);
    Sitio sitio;
    sitio.robots = c.robots;
    RelogioDoSono relogio;
    OpcoesCrawl o = opcoes_rapidas(&relogio);
    o.atraso = c.atraso;
    const auto r = crawler_thread_iniciar(std::string("http://") + kSite + "/", 6, o);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 6u);
    // robots.txt and six pages: six pauses.
    EXPECT_EQ(sitio.pedidos().size(), 7u);
    EXPECT_EQ(relogio.dormido(), 6 * c.esperado);
  }
}

TEST(Crawl, PararTerminaAntesDoProximoPedido) {
  Sitio sitio;
  std::atomic<bool> parar{false};
  sitio.ao_pedir = [&parar](const std::string& caminho) {
    if (caminho == "/n/3") parar = true;
  };
  RelogioDoSono relogio;
  OpcoesCrawl o = opcoes_rapidas(&relogio);
  o.parar = &parar;
  const auto r = crawler_thread_iniciar(std::string("http://") + kSite + "/", 60, o);
  ASSERT_TRUE(r.has_value());
  ASSERT_FALSE(r->empty());
  EXPECT_EQ(r->back().url, std::string("http://") + kSite + "/n/3");
  EXPECT_EQ(r->size(), 5u);  // "/", then /n/0 to /n/3
}

TEST(Crawl, Robots5xxNadaRobots4xxTudo) {
  for (const int status : {500, 503, 404, 410}) {
    SCOPED_TRACE(status);
    Sitio sitio;
    sitio.status_robots = status;
    sitio.robots = "User-agent: *\nDisallow: /\n";  // the body of an error answer means nothing
    RelogioDoSono relogio;
    const auto r = crawler_thread_iniciar(std::string("http://") + kSite + "/", 5, opcoes_rapidas(&relogio));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->size(), status >= 500 ? 0u : 5u);
  }
}

TEST(Crawl, SitioInalcancavelDaListaVazia) {
  RelogioDoSono relogio;
  for (const char* url : {"http://nada.qel-teste.invalid/", "nao e endereco", "ftp://site.qel-teste.invalid/"}) {
    SCOPED_TRACE(url);
    const auto r = crawler_thread_iniciar(url, 60, opcoes_rapidas(&relogio));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->empty());
  }
}

TEST(Crawl, EnderecoInternoRecusadoEmTodoPedido) {
  // The site's name leads to a server on 127.0.0.1 that is not exempted: the guard refuses robots.txt and the
  // page, so nothing reaches it and nothing is crawled.
  falsos::ServidorLocal interno;
  std::atomic<int> pedidos{0};
  interno.rotas.Get(R"(/.*)", [&](const httplib::Request&, httplib::Response& res) {
    ++pedidos;
    res.set_content(pagina("segredo"), "text/html");
  });
  ASSERT_TRUE(interno.iniciar());
  base::http_testes::conectar_a("interno.qel-teste.invalid:80", "127.0.0.1:" + std::to_string(interno.porta()));
  RelogioDoSono relogio;
  const auto r = crawler_thread_iniciar("http://interno.qel-teste.invalid/", 60, opcoes_rapidas(&relogio));
  base::http_testes::limpar();
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->empty());
  EXPECT_EQ(pedidos.load(), 0);
}

}  // namespace
}  // namespace qel::crawler
