/*
 * Runs http_executar against local fakes and checks the client's rules on redirects, schemes, body
 * limits, streaming, time, cancelling, shared state and TLS. The Http fixture registers its routes
 * and then starts the server; a test takes a request from pedido, changes the fields it is about
 * and reads either the response or an ErroHttp. The text tests need no server and pass bytes
 * straight to the decoding functions. The Tls fixture runs an HTTPS server on its own thread. The
 * http_testes hooks live outside both fixtures, so each TearDown clears them.
 */
#include "base/http.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../falsos/servidor_local.hpp"
#include "base/http_testes.hpp"
#include "../comum/caminhos.hpp"

namespace base {
namespace {

using qel::falsos::ServidorLocal;

// Compresses in a single deflate call, which works only because the output buffer is sized for the
// worst case beforehand; the string is then cut to the bytes written.
std::string gzip(const std::string& dados) {
  z_stream z{};
  // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer instead of
  // its own.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The gzip wrapper is longer than the zlib one that compressBound allows for; the extra 32 bytes
  // make room for it.
  std::string saida(compressBound(static_cast<uLong>(dados.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
  z.avail_in = static_cast<uInt>(dados.size());
  z.next_out = reinterpret_cast<Bytef*>(saida.data());
  z.avail_out = static_cast<uInt>(saida.size());
  deflate(&z, Z_FINISH);
  saida.resize(z.total_out);
  deflateEnd(&z);
  return saida;
}

struct Http : ::testing::Test {
  ServidorLocal servidor;
  // Atomic because a server thread sets it while a test's thread waits on it.
  std::atomic<bool> chegou{false};  // /espera has been reached

  void SetUp() override {
    auto& r = servidor.rotas;
    r.Get("/eco", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Teste", "sim");
      res.set_content("ua=" + req.get_header_value("User-Agent") + ";h=" + req.get_header_value("X-Pedido") +
                          ";range=" + req.get_header_value("Range"),
                      "text/plain");
    });
    // Counts down to /eco: /redir/3 goes through 2, 1 and 0, so it takes four redirects and not
    // three.
    r.Get("/redir/(\\d+)", [this](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.set_redirect(n == 0 ? servidor.url("/eco") : servidor.url("/redir/" + std::to_string(n - 1)));
    });
    r.Get("/para-ftp", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/x"); });
    r.Get("/para-arquivo", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
    r.Get("/grande", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(5000, 'a'), "text/plain"); });
    r.Get("/fluxo", [](const httplib::Request&, httplib::Response& res) {
      // Chunked, so no Content-Length warns the client: the cap must hold while the body streams in.
      res.set_chunked_content_provider("text/plain", [](std::size_t enviado, httplib::DataSink& sink) {
        // enviado is the number of bytes sent so far, so the body ends after 100 blocks of 10,000,
        // exactly 1,000,000 bytes.
        if (enviado >= 1'000'000) {
          sink.done();
          return true;
        }
        const std::string bloco(10'000, 'b');
        return sink.write(bloco.data(), bloco.size());
      });
    });
    r.Get("/quebra", [](const httplib::Request&, httplib::Response& res) {
      // 50,000 bytes, then the connection drops without the body's end (a type the fake does not compress, so
      // the pieces go out as they are written).
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t enviado, httplib::DataSink& sink) {
        // Returning false without calling done aborts the transfer, here after five blocks.
        if (enviado >= 50'000) return false;
        const std::string bloco(10'000, 'q');
        return sink.write(bloco.data(), bloco.size());
      });
    });
    r.Get("/lento", [](const httplib::Request&, httplib::Response& res) {
      // Far longer than the 200 ms allowed by the test that uses this route.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      res.set_content("{}", "application/json");
    });
    r.Get("/espera", [this](const httplib::Request&, httplib::Response& res) {
      chegou = true;
      // Shorter than the 5 s that pedido allows, so a client that ignored the cancel flag would
      // get a 200 and not a timeout.
      std::this_thread::sleep_for(std::chrono::milliseconds(3000));
      res.set_content("tarde", "text/plain");
    });
    r.Get("/porta", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::to_string(req.remote_port), "text/plain");
    });
    r.Get("/erro", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("{\"erro\":1}", "application/json");
    });
    r.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzip("descomprimido"), "text/plain");
    });
    // Answers with the cookie it received while setting a new one, so a stored cookie shows up one
    // request later.
    r.Get("/biscoito", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "sessao=42; Path=/");
      res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
    });
    r.Post("/envio", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "text/plain");
    });
    ASSERT_TRUE(servidor.iniciar());
  }

  void TearDown() override { http_testes::limpar(); }

  // The defaults shared by the tests. The time limit must stay above the 3 s of /espera, or the
  // cancelling test could end in a timeout.
  PedidoHttp pedido(const std::string& caminho) {
    PedidoHttp p;
    p.url = servidor.url(caminho);
    p.agente_usuario = "QelTeste/1";
    p.tempo_total = std::chrono::milliseconds(5000);
    return p;
  }
};

TEST_F(Http, EnviaAgenteCabecalhosEFaixa) {
  PedidoHttp p = pedido("/eco");
  p.cabecalhos = {{"X-Pedido", "valor"}};
  const auto r = http_executar(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The empty range at the end shows that no Range header is sent unless one is asked for.
  EXPECT_EQ(r->corpo, "ua=QelTeste/1;h=valor;range=");
  // Header names are looked up without regard to case: the server sent X-Teste.
  EXPECT_EQ(r->cabecalho("x-TESTE"), "sim");
  EXPECT_EQ(r->redirecionamentos, 0);

  PedidoHttp faixa = pedido("/grande");
  // Both ends are included, so 10 to 19 is ten bytes.
  faixa.faixa = std::pair<std::uint64_t, std::optional<std::uint64_t>>{10, 19};
  const auto parcial = http_executar(faixa);
  ASSERT_TRUE(parcial);
  EXPECT_EQ(parcial->status, 206);
  EXPECT_EQ(parcial->corpo, std::string(10, 'a'));
}

TEST_F(Http, RedirecionamentosContadosELimitados) {
  PedidoHttp p = pedido("/redir/3");
  auto r = http_executar(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->redirecionamentos, 4);
  EXPECT_EQ(r->url_final, servidor.url("/eco"));

  // The chain needs four redirects, so a limit of 2 makes it an error rather than handing back the
  // last redirect.
  p.max_redirecionamentos = 2;
  EXPECT_EQ(http_executar(p).error(), ErroHttp::redirecionamentos_demais);

  // The limit of 2 is still set but plays no part now: the first 302 is itself the answer, with
  // its target left in the header.
  p.redirecionamento = Redirecionamento::nao_seguir;
  r = http_executar(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->cabecalho("location"), servidor.url("/redir/2"));
}

TEST_F(Http, SoHttpEHttps) {
  struct Caso {
    const char* nome;
    std::string url;
    ErroHttp erro;
  };
  // The scheme rule has to hold both for the address asked for and for the target of a redirect,
  // so the rows cover each.
  const Caso casos[] = {
      {"redirecionamento para ftp", servidor.url("/para-ftp"), ErroHttp::protocolo_recusado},
      {"redirecionamento para arquivo", servidor.url("/para-arquivo"), ErroHttp::protocolo_recusado},
      {"arquivo direto", "file:///etc/passwd", ErroHttp::protocolo_recusado},
      {"gopher direto", "gopher://127.0.0.1/", ErroHttp::protocolo_recusado},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    PedidoHttp p = pedido("/");
    p.url = c.url;
    const auto r = http_executar(p);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.erro);
  }
}

TEST_F(Http, CorpoLimitadoEnquantoChega) {
  PedidoHttp p = pedido("/grande");
  // The cap is inclusive: a body of 5000 bytes fails at 4999 and passes at 5000.
  p.max_bytes_corpo = 4999;
  EXPECT_EQ(http_executar(p).error(), ErroHttp::corpo_grande_demais);
  p.max_bytes_corpo = 5000;
  EXPECT_EQ(http_executar(p)->corpo.size(), 5000u);

  p = pedido("/fluxo");
  p.max_bytes_corpo = 50'000;
  EXPECT_EQ(http_executar(p).error(), ErroHttp::corpo_grande_demais);
}

TEST_F(Http, CorpoCortadoQuandoPedido) {
  // Announced length (Content-Length) and a streamed body: both cut at the cap and kept, marked as cut.
  for (const char* caminho : {"/grande", "/fluxo"}) {
    SCOPED_TRACE(caminho);
    PedidoHttp p = pedido(caminho);
    p.max_bytes_corpo = 4321;
    // Turns the error of the previous test into a success that keeps the first 4321 bytes.
    p.corpo_grande = CorpoGrande::truncar;
    const auto r = http_executar(p);
    ASSERT_TRUE(r.has_value()) << erro_http_texto(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->corpo.size(), 4321u);
    EXPECT_TRUE(r->truncado);
  }
  PedidoHttp inteiro = pedido("/grande");
  // A body that exactly fills the cap is whole and must not be marked as cut.
  inteiro.max_bytes_corpo = 5000;
  inteiro.corpo_grande = CorpoGrande::truncar;
  const auto r = http_executar(inteiro);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->corpo.size(), 5000u);
  EXPECT_FALSE(r->truncado);
}

TEST_F(Http, CorpoEntreguePorPedacosAteODestinoParar) {
  std::size_t recebidos = 0, pedacos = 0;
  PedidoHttp p = pedido("/fluxo");
  // The sink's return value says whether to go on. With true each time, the pieces must add up to
  // the whole body.
  p.receber_pedaco = [&](std::string_view s) {
    recebidos += s.size();
    ++pedacos;
    return true;
  };
  auto r = http_executar(p);
  ASSERT_TRUE(r.has_value()) << erro_http_texto(r.error());
  EXPECT_EQ(recebidos, 1'000'000u);
  EXPECT_GT(pedacos, 1u);
  EXPECT_TRUE(r->corpo.empty());  // the sink holds the body
  EXPECT_FALSE(r->interrompido);

  // Stopping is not a failure: the head is there and the rest is not read.
  recebidos = 0;
  p.receber_pedaco = [&](std::string_view s) {
    recebidos += s.size();
    // Gives false from the piece that brings the sum to 100,000, which asks the client to stop.
    return recebidos < 100'000;
  };
  r = http_executar(p);
  ASSERT_TRUE(r.has_value()) << erro_http_texto(r.error());
  EXPECT_EQ(r->status, 200);
  // The piece that crosses the mark is counted whole, so the sum may pass 100,000. The upper bound
  // is what proves that the rest was not delivered.
  EXPECT_GE(recebidos, 100'000u);
  EXPECT_LT(recebidos, 1'000'000u);

  // A transfer that breaks midway still answers, marked, with what came.
  recebidos = 0;
  p = pedido("/quebra");
  p.receber_pedaco = [&](std::string_view s) {
    recebidos += s.size();
    return true;
  };
  r = http_executar(p);
  ASSERT_TRUE(r.has_value()) << erro_http_texto(r.error()) << " depois de " << recebidos;
  EXPECT_TRUE(r->interrompido);
  // Nothing that arrived before the break is lost: all five blocks reached the sink.
  EXPECT_EQ(recebidos, 50'000u);

  // Without a sink the same break is an error, as before.
  EXPECT_FALSE(http_executar(pedido("/quebra")).has_value());

  // A refused answer's body never reaches the sink when it is to be discarded.
  recebidos = 0;
  p = pedido("/erro");
  // The status decides before the body is passed on, so a 500 leaves the sink untouched while the
  // response still carries its status.
  p.corpo_em_erro = CorpoEmErro::descartar;
  p.receber_pedaco = [&](std::string_view s) {
    recebidos += s.size();
    return true;
  };
  r = http_executar(p);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(recebidos, 0u);
}

TEST_F(Http, TempoTotalConta) {
  PedidoHttp p = pedido("/lento");
  // The route sleeps for 1500 ms before it answers, so the limit runs out while the client waits
  // for the head.
  p.tempo_total = std::chrono::milliseconds(200);
  EXPECT_EQ(http_executar(p).error(), ErroHttp::tempo_esgotado);
}

TEST_F(Http, PedidoCanceladoDesisteNoMeio) {
  PedidoHttp p = pedido("/espera");
  auto cancelado = std::make_shared<std::atomic<bool>>(false);
  p.cancelado = cancelado;
  // Waits until the handler has been entered before setting the flag, so the cancel lands in the
  // middle of a request and not ahead of it.
  std::thread cancelar([&] {
    while (!chegou) std::this_thread::yield();
    cancelado->store(true);
  });
  const auto r = http_executar(p);  // a 200 after 3 s if the flag were not looked at
  // Must come before the assertions: a failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the program.
  cancelar.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ErroHttp::cancelado);
  EXPECT_EQ(http_executar(p).error(), ErroHttp::cancelado);  // already set: no request at all
  EXPECT_EQ(erro_http_texto(ErroHttp::cancelado), "o pedido foi cancelado");
}

TEST_F(Http, ConexoesCompartilhadasSaoReaproveitadas) {
  // The client's port tells the connection apart: the same port twice is one connection used twice.
  auto portas = [&](std::shared_ptr<ConexoesHttp> conexoes) {
    PedidoHttp p = pedido("/porta");
    p.conexoes = std::move(conexoes);
    const auto a = http_executar(p);
    const auto b = http_executar(p);
    EXPECT_TRUE(a && b);
    return std::pair{a ? a->corpo : "", b ? b->corpo : ""};
  };
  // With nothing shared, each call opens its own connection, hence two different ports.
  const auto [s1, s2] = portas(nullptr);
  EXPECT_NE(s1, s2);
  // This object is what carries the open connection from the first call to the second.
  const auto conexoes = std::make_shared<ConexoesHttp>();
  const auto [c1, c2] = portas(conexoes);
  EXPECT_EQ(c1, c2);
}

TEST_F(Http, CorpoDeErroPodeSerDescartado) {
  PedidoHttp p = pedido("/erro");
  auto r = http_executar(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_FALSE(r->sucesso());
  // By default an error status is still a response and keeps its body; sucesso is what tells it
  // apart.
  EXPECT_EQ(r->corpo, "{\"erro\":1}");
  p.corpo_em_erro = CorpoEmErro::descartar;
  r = http_executar(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->corpo, "");
}

TEST_F(Http, CodificacaoDeConteudoDesfeita) {
  const auto r = http_executar(pedido("/gzip"));
  ASSERT_TRUE(r);
  // The caller gets plain bytes, although the server sent them gzip-encoded.
  EXPECT_EQ(r->corpo, "descomprimido");
}

TEST_F(Http, CookiesSoQuandoCompartilhados) {
  PedidoHttp p = pedido("/biscoito");
  EXPECT_EQ(http_executar(p)->corpo, "cookie=");
  EXPECT_EQ(http_executar(p)->corpo, "cookie=");  // no jar: nothing kept between calls
  // From here on the jar outlives each call. The first request fills it and still sends nothing;
  // the second sends the cookie back.
  p.cookies = std::make_shared<CookiesHttp>();
  EXPECT_EQ(http_executar(p)->corpo, "cookie=");
  EXPECT_EQ(http_executar(p)->corpo, "cookie=sessao=42");
  ASSERT_EQ(p.cookies->listar().size(), 1u);
}

TEST_F(Http, MetodoECorpo) {
  PedidoHttp p = pedido("/envio");
  // The route exists for POST only, so the echoed body proves that the method was sent as well.
  p.metodo = "POST";
  p.corpo = std::string("{\"a\":1}");
  const auto r = http_executar(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->corpo, "{\"a\":1}");
}

// This fixture exempts no address, so its loopback server counts as internal and the guard refuses
// it.
TEST_F(Http, GuardaRecusaEnderecosInternos) {
  PedidoHttp p = pedido("/eco");
  p.guarda = GuardaInterna::recusar_internos;
  EXPECT_EQ(http_executar(p).error(), ErroHttp::endereco_interno);
  // The IPv6 loopback must be refused by the guard as well. The exact error matters, since a plain
  // connection failure would also make the request fail.
  p.url = "http://[::1]:" + std::to_string(servidor.porta()) + "/eco";
  EXPECT_EQ(http_executar(p).error(), ErroHttp::endereco_interno);
}

TEST_F(Http, ConectarAGanchoDeTeste) {
  PedidoHttp p = pedido("/eco");
  // The .invalid domain is reserved and does not resolve, so the first call has to fail on the
  // name.
  p.url = "http://servico.invalid/eco";
  EXPECT_EQ(http_executar(p).error(), ErroHttp::resolucao);
  // The hook is keyed by host and port; 80 is the default port of an http address that names none.
  http_testes::conectar_a("servico.invalid:80", "127.0.0.1:" + std::to_string(servidor.porta()));
  const auto r = http_executar(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST_F(Http, FalhasDeTransporte) {
  PedidoHttp p = pedido("/");
  p.url = "isto nao e url";
  // Checks just that the request fails, without fixing which error a malformed address gives.
  EXPECT_FALSE(http_executar(p));
  // A port nobody listens on: bind one, close it, use its number.
  int porta = 0;
  {
    ServidorLocal fechado;
    ASSERT_TRUE(fechado.iniciar());
    // Read before the scope ends, because the server is gone after it and only its number is
    // needed.
    porta = fechado.porta();
  }
  p.url = "http://127.0.0.1:" + std::to_string(porta) + "/";
  EXPECT_EQ(http_executar(p).error(), ErroHttp::conexao);
}

TEST(HttpTexto, CharsetDoCabecalho) {
  struct Caso {
    const char* nome;
    std::string bytes;
    std::string tipo;
    SemCharset sem;
    std::string texto;
  };
  // The UTF-16 row gives its length, as its zero bytes would otherwise end the string at the first
  // one. The literal after \xFF is split because a hex escape also takes the following b as a
  // digit.
  const Caso casos[] = {
      {"latin-1 declarado", "S\xE3o Jos\xE9", "application/json; charset=ISO-8859-1", SemCharset::utf8, "São José"},
      {"rotulo entre aspas e maiusculas", "\xE7", "text/plain;CHARSET=\"latin1\"", SemCharset::utf8, "ç"},
      {"windows-1252 aspas curvas", "\x93x\x94", "text/html; charset=windows-1252", SemCharset::utf8, "“x”"},
      {"sem charset le utf-8", "S\xC3\xA3o", "application/json", SemCharset::utf8, "São"},
      {"utf-8 invalido vira substituto", "a\xFF" "b", "text/plain; charset=utf-8", SemCharset::utf8, "a\uFFFD" "b"},
      {"rotulo desconhecido le utf-8", "S\xC3\xA3o", "text/plain; charset=nada-disso", SemCharset::utf8, "São"},
      {"bom ganha do cabecalho", "\xEF\xBB\xBFS\xC3\xA3o", "text/plain; charset=latin1", SemCharset::utf8, "São"},
      {"utf-16le declarado", std::string("a\0\xE7\0", 4), "text/plain; charset=utf-16le", SemCharset::utf8, "aç"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    RespostaHttp r;
    r.cabecalhos = {{"content-type", c.tipo}};
    r.corpo = c.bytes;
    EXPECT_EQ(http_texto(r, c.sem), c.texto);
  }
}

TEST(HttpTexto, DeteccaoQuandoNadaEDeclarado) {
  // The literals are broken before letters such as e and a, which would otherwise be read as part
  // of the hex escape.
  const std::string latin1 =
      "Os cora\xE7\xF5" "es das na\xE7\xF5" "es s\xE3o feitos de mem\xF3rias, de can\xE7\xF5" "es e de "
      "hist\xF3rias que a popula\xE7\xE3o conta \xE0 noite, na cal\xE7" "ada, enquanto a informa\xE7\xE3o corre.";
  const std::string texto = http_decodificar(latin1, "", SemCharset::detectar);
  EXPECT_NE(texto.find("corações"), std::string::npos) << texto;
  // The same bytes without detection are read as UTF-8, where the lone accented bytes turn into
  // replacement characters.
  EXPECT_NE(http_decodificar(latin1, "", SemCharset::utf8).find("\uFFFD"), std::string::npos);
}

// The label comes back in lower case and without quotes. The parameter name must match whole:
// charsetx is not charset.
TEST(HttpTexto, ParametroCharset) {
  EXPECT_EQ(http_charset_de("text/html; charset=UTF-8"), "utf-8");
  EXPECT_EQ(http_charset_de("text/html; q=1; charset='x'"), "x");
  EXPECT_EQ(http_charset_de("text/html"), "");
  EXPECT_EQ(http_charset_de("text/html; charsetx=1"), "");
}

}  // namespace
}  // namespace base

namespace base {
namespace {

// A TLS fake with a certificate from the test CA in tests/falsos/tls.
struct Tls : ::testing::Test {
  // Has to stay declared before servidor: members are initialized in the order of declaration, and
  // the server's initializer builds its file names from this one.
  const std::string pasta = ::qel::testes::fonte() + "/tests/falsos/tls/";
  httplib::SSLServer servidor{(pasta + "servidor.pem").c_str(), (pasta + "servidor-chave.pem").c_str()};
  std::thread thread;
  int porta = 0;

  void SetUp() override {
    // Stops here if the certificate or the key could not be loaded, before a thread is started.
    ASSERT_TRUE(servidor.is_valid());
    servidor.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("seguro", "text/plain"); });
    // Binding is separate from listening, so the port is known before the thread starts.
    porta = servidor.bind_to_any_port("127.0.0.1");
    ASSERT_GT(porta, 0);
    // Listening blocks until stop is called, so it gets a thread of its own.
    thread = std::thread([this] { servidor.listen_after_bind(); });
    while (!servidor.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    http_testes::limpar();
    // Stopping makes the listening call return, and only then can the join finish. The thread may
    // not exist if SetUp failed early, which joinable covers.
    servidor.stop();
    if (thread.joinable()) thread.join();
  }
  // The host goes into the address as given, and it is also the name that the certificate is
  // checked against.
  PedidoHttp pedido(const std::string& host) {
    PedidoHttp p;
    p.url = "https://" + host + ":" + std::to_string(porta) + "/";
    p.agente_usuario = "QelTeste/1";
    return p;
  }
};

TEST_F(Tls, VerificacaoSempreLigada) {
  // Without the test CA the certificate is refused: there is no way to switch verification off.
  EXPECT_EQ(http_executar(pedido("127.0.0.1")).error(), ErroHttp::tls);
  // Adds the test CA to what the client accepts; the same request that failed above now succeeds.
  http_testes::ca_extra(pasta + "ca.pem");
  const auto r = http_executar(pedido("127.0.0.1"));
  ASSERT_TRUE(r) << erro_http_texto(r.error());
  EXPECT_EQ(r->corpo, "seguro");
}

// Both names are sent to the same server with the same certificate and a known CA, so the name is
// the only difference between the call that passes and the one that fails.
TEST_F(Tls, NomeDoCertificadoConferido) {
  http_testes::ca_extra(pasta + "ca.pem");
  const std::string destino = "127.0.0.1:" + std::to_string(porta);
  http_testes::conectar_a("servico.teste:" + std::to_string(porta), destino);
  http_testes::conectar_a("outro.teste:" + std::to_string(porta), destino);
  EXPECT_TRUE(http_executar(pedido("servico.teste")));
  EXPECT_EQ(http_executar(pedido("outro.teste")).error(), ErroHttp::tls);
}

}  // namespace
}  // namespace base
