// The guarded fetch: redirects followed hop by hop, each judged by the caller; the internal-address guard on for
// every hop; addresses resolved against the hop that sent them.
#include "base/http_guardado.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "../falsos/servidor_local.hpp"
#include "base/http_testes.hpp"

namespace base {
namespace {

using qel::falsos::ServidorLocal;

// Runs a local fake whose handlers answer on the server's own threads, so the request log pedidos
// is touched only under trava. Tests compare that log with an exact list, which shows both what
// was fetched and what was refused before a request went out.
struct Guardado : ::testing::Test {
  ServidorLocal servidor;
  std::mutex trava;
  std::vector<std::string> pedidos;

  void SetUp() override {
    auto& r = servidor.rotas;
    // This handler runs before the route lookup, so the log also takes requests that match no
    // route. Returning Unhandled lets the normal routing go on.
    r.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::scoped_lock l(trava);
      pedidos.push_back(req.method + " " + req.path);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    r.Get("/fim", [](const httplib::Request&, httplib::Response& res) { res.set_content("fim", "text/plain"); });
    // A redirect chain driven by the URL: the first number is the redirects still to go before the
    // last one, the second is the status each answers with. /r2/302 leads to /r1/302, /r0/302 and
    // then /fim, which is three redirects.
    r.Get(R"(/r(\d+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      const int status = std::stoi(req.matches[2]);
      res.status = status;
      res.set_header("Location", n == 0 ? "/fim" : "/r" + std::to_string(n - 1) + "/" + std::to_string(status));
    });
    r.Post("/post303", [](const httplib::Request&, httplib::Response& res) {
      res.status = 303;
      // Written without a leading slash so that it must be resolved against /post303, which gives
      // /fim.
      res.set_header("Location", "fim");
    });
    r.Post("/post307", [](const httplib::Request&, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", "/eco-post");
    });
    r.Post("/eco-post", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
    r.Get("/sem-location", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_content("", "text/plain");
    });
    r.Get("/para-interno", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://10.0.0.1/", 302);
    });
    r.Get("/para-js", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("javascript:alert(1)", 302); });
    ASSERT_TRUE(servidor.iniciar());
    // The guard would refuse the fake's loopback address, so this one host and port is exempted.
    // The port is read only after the server has started.
    http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(servidor.porta()));
  }
  // The exemption is set through a free function and not held by the fixture, so it has to be
  // cleared before the next test.
  void TearDown() override { http_testes::limpar(); }

  PedidoHttp pedido(const std::string& caminho) {
    PedidoHttp p;
    p.url = servidor.url(caminho);
    p.agente_usuario = "teste";
    p.tempo_total = std::chrono::seconds(10);
    return p;
  }
  // Returns a copy taken under the lock, so the caller can compare it without holding trava.
  std::vector<std::string> vistos() {
    std::scoped_lock l(trava);
    return pedidos;
  }
};

// Approves each hop, for the tests where a refusal has to come from the fetch itself and not from
// the caller.
const AprovarSalto kTodos = [](const UrlResolvida&) -> std::expected<void, std::string> { return {}; };

// The callback sees the targets of redirects, not the address first asked for: /r2 is missing from
// the expected list. It gets them already resolved, in the order they are followed.
TEST_F(Guardado, SegueCadaSaltoEAvisaQuem) {
  for (const int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    std::vector<std::string> saltos;
    const auto r = url_buscar_guardado(pedido("/r2/" + std::to_string(status)),
                                       [&](const UrlResolvida& u) -> std::expected<void, std::string> {
                                         saltos.push_back(u.caminho);
                                         return {};
                                       },
                                       5);
    ASSERT_TRUE(r.has_value()) << r.error().motivo;
    EXPECT_EQ(r->resposta.corpo, "fim");
    // The three hops are /r1, /r0 and /fim; the first request is not counted.
    EXPECT_EQ(r->saltos, 3);
    EXPECT_EQ(r->resposta.url_final, servidor.url("/fim"));
    EXPECT_EQ(saltos, (std::vector<std::string>{"/r1/" + std::to_string(status), "/r0/" + std::to_string(status), "/fim"}));
  }
}

TEST_F(Guardado, SaltoRecusadoNaoEBuscado) {
  const auto r = url_buscar_guardado(pedido("/r2/302"),
                                     [](const UrlResolvida& u) -> std::expected<void, std::string> {
                                       // Refuses the second hop of three: /r1/302 is approved and
                                       // fetched, /r0/302 is turned down.
                                       if (u.caminho == "/r0/302") return std::unexpected(std::string("não"));
                                       return {};
                                     },
                                     5);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().motivo, "não");
  EXPECT_EQ(r.error().url, servidor.url("/r0/302"));
  // No transport error is set when the caller refused, which tells that case apart from a failed
  // fetch; motivo carries the callback's own text.
  EXPECT_FALSE(r.error().http.has_value());
  // The log ends at /r1/302, so the callback was asked before the refused address was requested.
  EXPECT_EQ(vistos(), (std::vector<std::string>{"GET /r2/302", "GET /r1/302"}));
}

TEST_F(Guardado, LimiteDeSaltos) {
  struct Caso {
    long max;
    bool ok;
  };
  // The chain from /r2 needs three redirects. A limit of 3 is just enough, 2 fails on the last
  // one, and 0 refuses the first redirect instead of meaning no limit.
  for (const Caso c : {Caso{2, false}, Caso{3, true}, Caso{0, false}}) {
    SCOPED_TRACE(c.max);
    const auto r = url_buscar_guardado(pedido("/r2/301"), kTodos, c.max);
    EXPECT_EQ(r.has_value(), c.ok);
    if (!r) {
      EXPECT_EQ(r.error().http, ErroHttp::redirecionamentos_demais);
    }
  }
}

TEST_F(Guardado, MetodoDepoisDoRedirecionamento) {
  PedidoHttp p = pedido("/post303");
  p.metodo = "POST";
  p.corpo = "dados";
  const auto r = url_buscar_guardado(p, kTodos, 5);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->resposta.corpo, "fim");  // 303: GET without the body
  // Only the address changes; the method and the body are still the ones set for the first fetch.
  p.url = servidor.url("/post307");
  const auto mantido = url_buscar_guardado(p, kTodos, 5);
  ASSERT_TRUE(mantido.has_value());
  EXPECT_EQ(mantido->resposta.corpo, "dados");  // 307 keeps the method and the body
  // The log covers both fetches: the 303 turned the POST into a GET, while the 307 sent a second
  // POST.
  EXPECT_EQ(vistos(), (std::vector<std::string>{"POST /post303", "GET /fim", "POST /post307", "POST /eco-post"}));
}

TEST_F(Guardado, DestinosQueNaoSaoDaWebEInternos) {
  // kTodos approves the target, so the refusal comes from the check on the scheme.
  const auto js = url_buscar_guardado(pedido("/para-js"), kTodos, 5);
  ASSERT_FALSE(js.has_value());
  EXPECT_EQ(js.error().http, ErroHttp::protocolo_recusado);
  const auto sem = url_buscar_guardado(pedido("/sem-location"), kTodos, 5);
  ASSERT_TRUE(sem.has_value());  // a redirect without a target is the answer itself
  EXPECT_EQ(sem->resposta.status, 302);
  const auto interno = url_buscar_guardado(pedido("/para-interno"), kTodos, 5);
  ASSERT_FALSE(interno.has_value());
  // The exemption made in SetUp covers the fake's host and port only, so a private address reached
  // by redirect is still refused, even though the callback approved it.
  EXPECT_EQ(interno.error().http, ErroHttp::endereco_interno);
  EXPECT_EQ(interno.error().url, "http://10.0.0.1/");
}

TEST_F(Guardado, GuardaLigadaMesmoQueOPedidoDiga) {
  // The loopback fake without the test exemption: the guard refuses it, whatever the request said.
  http_testes::limpar();
  PedidoHttp p = pedido("/fim");
  // Asks for the guard to be off; the refusal below shows that the fetch does not honour this.
  p.guarda = GuardaInterna::desligada;
  const auto r = url_buscar_guardado(p, kTodos, 5);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().http, ErroHttp::endereco_interno);
  // An empty log shows that the refusal came before any request reached the server.
  EXPECT_TRUE(vistos().empty());
  PedidoHttp ftp_pedido;
  // The scheme rule holds for the first address too, not just for redirect targets.
  ftp_pedido.url = "ftp://exemplo.invalid/";
  ftp_pedido.agente_usuario = "t";
  const auto ftp = url_buscar_guardado(ftp_pedido, kTodos, 5);
  ASSERT_FALSE(ftp.has_value());
  EXPECT_EQ(ftp.error().http, ErroHttp::protocolo_recusado);
}

// Each row resolves ref against base and gives the expected full address and its path, which
// includes the query. An empty base means that ref must be absolute.
TEST(UrlResolver, Casos) {
  struct Caso {
    const char* base;
    const char* ref;
    const char* texto;  // nullptr: refused
    const char* caminho;
  };
  // The expected texts are normalized: in the first row the scheme and host become lower case, the
  // default port 80 and the fragment go, and the query stays. Port 8443 is not the default for
  // https and is kept. User and password are dropped, outer spaces trimmed, inner ones written as
  // %20, and tabs and line breaks removed.
  const Caso casos[] = {
      {"", "HTTP://Exemplo.COM:80/a/b?c#d", "http://exemplo.com/a/b?c", "/a/b?c"},
      {"", "https://exemplo.com:443", "https://exemplo.com/", "/"},
      {"", "https://exemplo.com:8443/x", "https://exemplo.com:8443/x", "/x"},
      {"", "http://u:p@exemplo.com/", "http://exemplo.com/", "/"},
      {"http://e.com/a/b", "c", "http://e.com/a/c", "/a/c"},
      {"http://e.com/a/b", "../c", "http://e.com/c", "/c"},
      {"http://e.com/a/b", "//outro.com/x", "http://outro.com/x", "/x"},
      {"http://e.com/a/b", "?q=1", "http://e.com/a/b?q=1", "/a/b?q=1"},
      {"http://e.com/a/b?x", "#f", "http://e.com/a/b?x", "/a/b?x"},
      {"http://e.com/a/b", "", "http://e.com/a/b", "/a/b"},
      {"http://e.com/", " /a b ", "http://e.com/a%20b", "/a%20b"},
      {"http://e.com/", "/a\tb\nc", "http://e.com/abc", "/abc"},
      {"", "ftp://e.com/", nullptr, nullptr},
      {"http://e.com/", "javascript:alert(1)", nullptr, nullptr},
      {"http://e.com/", "mailto:a@e.com", nullptr, nullptr},
      {"http://e.com/", "data:text/html,x", nullptr, nullptr},
      {"", "/relativo-sem-base", nullptr, nullptr},
      {"", "http://", nullptr, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
    const auto r = url_resolver(c.base, c.ref);
    if (c.texto == nullptr) {
      // The streamed text is evaluated only when the expectation fails, and then r does hold a
      // value to print.
      EXPECT_FALSE(r.has_value()) << r->texto;
      continue;
    }
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->texto, c.texto);
    EXPECT_EQ(r->caminho, c.caminho);
  }
}

}  // namespace
}  // namespace base
