// The test switches that lead a named site to a fake on 127.0.0.1: without them the internal-address guard refuses
// the fake, with them exactly the listed fake passes and every other internal address is still refused, and an entry
// that would lead anywhere else sets nothing.
#include "base/http_testes.hpp"

#include <gtest/gtest.h>

#include "../falsos/servidor_local.hpp"
#include "base/endereco_interno.hpp"
#include "base/http_guardado.hpp"

namespace base {
namespace {

using qel::falsos::ServidorLocal;

struct SwitchesDeTeste : ::testing::Test {
  ServidorLocal listado;
  ServidorLocal outro;

  void SetUp() override {
    listado.rotas.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("listado", "text/plain"); });
    listado.rotas.Get("/para-outro", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://outro.invalid/", 302);
    });
    outro.rotas.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("outro", "text/plain"); });
    ASSERT_TRUE(listado.iniciar());
    ASSERT_TRUE(outro.iniciar());
    http_testes::limpar();
  }
  void TearDown() override { http_testes::limpar(); }

  std::string para(const ServidorLocal& s) { return "127.0.0.1:" + std::to_string(s.porta()); }

  static std::expected<RespostaGuardada, FalhaGuardada> buscar(const std::string& url) {
    PedidoHttp p;
    p.url = url;
    p.agente_usuario = "teste";
    p.tempo_total = std::chrono::seconds(10);
    return url_buscar_guardado(p, [](const UrlResolvida&) -> std::expected<void, std::string> { return {}; }, 3);
  }
};

TEST_F(SwitchesDeTeste, SemElesOGuardaRecusaOFalso) {
  ASSERT_TRUE(http_testes::ligar(nullptr, nullptr));
  // The name led to the fake by the connect hook alone: at connect time it is still an internal address.
  http_testes::conectar_a("sitio.invalid:80", para(listado));
  const auto r = buscar("http://sitio.invalid/");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().http, ErroHttp::endereco_interno);
  EXPECT_EQ(r.error().motivo, kErroInterno);
}

TEST_F(SwitchesDeTeste, SoOFalsoListadoPassa) {
  const std::string conectar = "sitio.invalid:80=" + para(listado);
  ASSERT_TRUE(http_testes::ligar(conectar.c_str(), nullptr));
  const auto r = buscar("http://sitio.invalid/");
  ASSERT_TRUE(r.has_value()) << r.error().motivo;
  EXPECT_EQ(r->resposta.corpo, "listado");
  // Another fake on 127.0.0.1 that the switch does not list, reached by a name and by a redirect: refused.
  http_testes::conectar_a("outro.invalid:80", para(outro));
  const auto direto = buscar("http://outro.invalid/");
  ASSERT_FALSE(direto.has_value());
  EXPECT_EQ(direto.error().http, ErroHttp::endereco_interno);
  const auto salto = buscar("http://sitio.invalid/para-outro");
  ASSERT_FALSE(salto.has_value());
  EXPECT_EQ(salto.error().url, "http://outro.invalid/");
  EXPECT_EQ(salto.error().http, ErroHttp::endereco_interno);
}

TEST_F(SwitchesDeTeste, UmaEntradaQueNaoLevaA127NaoLigaNada) {
  struct Caso {
    const char* nome;
    std::string entrada;
    std::string erro;
  };
  const std::string boa = "sitio.invalid:80=" + para(listado);
  const Caso casos[] = {
      {"outro endereço", boa + " b.invalid:80=10.0.0.1:80", "QEL_TESTE_CONECTAR: b.invalid:80=10.0.0.1:80 não leva a 127.0.0.1 numa porta"},
      {"nome em vez de ip", boa + " b.invalid:80=localhost:80", "QEL_TESTE_CONECTAR: b.invalid:80=localhost:80 não leva a 127.0.0.1 numa porta"},
      {"127.0.0.10 não é 127.0.0.1", boa + " b.invalid:80=127.0.0.10:80", "QEL_TESTE_CONECTAR: b.invalid:80=127.0.0.10:80 não leva a 127.0.0.1 numa porta"},
      {"sem porta", "b.invalid:80=127.0.0.1:", "QEL_TESTE_CONECTAR: b.invalid:80=127.0.0.1: não leva a 127.0.0.1 numa porta"},
      {"porta grande demais", "b.invalid:80=127.0.0.1:65536", "QEL_TESTE_CONECTAR: b.invalid:80=127.0.0.1:65536 não leva a 127.0.0.1 numa porta"},
      {"porta com lixo", "b.invalid:80=127.0.0.1:80x", "QEL_TESTE_CONECTAR: b.invalid:80=127.0.0.1:80x não leva a 127.0.0.1 numa porta"},
      {"sem igual", "b.invalid:80", "QEL_TESTE_CONECTAR: b.invalid:80 não leva a 127.0.0.1 numa porta"},
      {"origem sem porta", "b.invalid=127.0.0.1:80", "QEL_TESTE_CONECTAR: b.invalid=127.0.0.1:80 não diz host:porta"},
      {"origem vazia", "=127.0.0.1:80", "QEL_TESTE_CONECTAR: =127.0.0.1:80 não diz host:porta"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    http_testes::limpar();
    const auto r = http_testes::ligar(c.entrada.c_str(), nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.erro);
    // The valid entry before the bad one was not applied either: its fake is still refused.
    http_testes::conectar_a("sitio.invalid:80", para(listado));
    const auto b = buscar("http://sitio.invalid/");
    ASSERT_FALSE(b.has_value());
    EXPECT_EQ(b.error().http, ErroHttp::endereco_interno);
  }
}

}  // namespace
}  // namespace base
