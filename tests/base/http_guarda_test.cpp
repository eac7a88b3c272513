// The HTTP client's guard against proxies from the environment and its pinning of checked addresses. Every
// target is a fake on 127.0.0.1; the hook tratar_como_externo makes one of them count as an outside address.
#include "base/http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>

#include "../falsos/servidor_local.hpp"
#include "base/http_testes.hpp"

namespace base {
namespace {

using qel::falsos::ServidorLocal;

// Sets environment variables for one test and puts the old values back.
class Ambiente {
 public:
  void definir(const char* nome, const std::string& valor) {
    const char* antes = std::getenv(nome);
    m_antes.emplace_back(nome, antes ? std::optional<std::string>(antes) : std::nullopt);
    setenv(nome, valor.c_str(), 1);
  }
  ~Ambiente() {
    for (auto it = m_antes.rbegin(); it != m_antes.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_antes;
};

struct HttpGuarda : ::testing::Test {
  ServidorLocal alvo, proxy;
  std::atomic<int> no_alvo{0}, no_proxy{0};
  Ambiente ambiente;

  void SetUp() override {
    alvo.rotas.Get("/eco", [this](const httplib::Request&, httplib::Response& res) {
      ++no_alvo;
      res.set_content("alvo", "text/plain");
    });
    // A forwarding proxy gets the absolute address as its path: answer every path.
    proxy.rotas.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++no_proxy;
      res.set_content("proxy", "text/plain");
    });
    ASSERT_TRUE(alvo.iniciar());
    ASSERT_TRUE(proxy.iniciar());
    for (const char* nome : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
      ambiente.definir(nome, proxy.base());
    ambiente.definir("no_proxy", "");
    ambiente.definir("NO_PROXY", "");
  }
  void TearDown() override { http_testes::limpar(); }

  PedidoHttp pedido(const std::string& url) const {
    PedidoHttp p;
    p.url = url;
    p.agente_usuario = "qel-testes";
    p.tempo_total = std::chrono::seconds(20);
    return p;
  }
  std::string local(const ServidorLocal& s) const { return "127.0.0.1:" + std::to_string(s.porta()); }
};

TEST_F(HttpGuarda, ProxiesFromTheEnvironmentNeverCarryAGuardedFetch) {
  // Unguarded, the environment's proxy is used: the set-up below is the one a guarded fetch meets.
  const auto sem_guarda = http_executar(pedido(alvo.url("/eco")));
  ASSERT_TRUE(sem_guarda);
  EXPECT_EQ(sem_guarda->corpo, "proxy");
  ASSERT_EQ(no_proxy.load(), 1);

  // An outside proxy must not carry a guarded request to an internal target (it did: only the proxy's
  // address was judged).
  http_testes::tratar_como_externo(local(proxy));
  PedidoHttp p = pedido(alvo.url("/eco"));
  p.guarda = GuardaInterna::recusar_internos;
  EXPECT_EQ(http_executar(p).error(), ErroHttp::endereco_interno);
  EXPECT_EQ(no_proxy.load(), 1);
  EXPECT_EQ(no_alvo.load(), 0);

  // A proxy on the local network must not make an outside target fail: the guarded fetch goes direct.
  http_testes::limpar();
  http_testes::tratar_como_externo(local(alvo));
  const auto direto = http_executar(p);
  ASSERT_TRUE(direto) << erro_http_texto(direto.error());
  EXPECT_EQ(direto->corpo, "alvo");
  EXPECT_EQ(no_proxy.load(), 1);
  EXPECT_EQ(no_alvo.load(), 1);
}

TEST_F(HttpGuarda, PinnedAddressesAreWhereTheNameConnects) {
  http_testes::tratar_como_externo(local(alvo));
  // A name no resolver knows reaches the fake only through the pinned, checked address.
  PedidoHttp p = pedido("http://alvo.qel-teste.invalid:" + std::to_string(alvo.porta()) + "/eco");
  p.guarda = GuardaInterna::recusar_internos;
  p.enderecos_fixados = {"alvo.qel-teste.invalid:" + std::to_string(alvo.porta()) + ":127.0.0.1"};
  const auto r = http_executar(p);
  ASSERT_TRUE(r) << erro_http_texto(r.error());
  EXPECT_EQ(r->corpo, "alvo");
  // The connect-time check still judges the pinned address: pinned to an internal one, it is refused.
  http_testes::limpar();
  EXPECT_EQ(http_executar(p).error(), ErroHttp::endereco_interno);
  EXPECT_EQ(no_alvo.load(), 1);
  EXPECT_EQ(no_proxy.load(), 0);
}

TEST(HttpGuardaTexto, OneTextForTheGuard) { EXPECT_EQ(erro_http_texto(ErroHttp::endereco_interno), "endereço interno"); }

}  // namespace
}  // namespace base
