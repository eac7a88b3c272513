/*
 * Fetches JSON over HTTP from a server on the local machine and checks what counts as an answer.
 * The fixture registers one route for each kind of reply before the server starts, and the tests
 * then call the fetch function on those paths. A result is present only for a 2xx reply whose body
 * is exactly one JSON value. The headers sent, the total time limit and unusable addresses are
 * checked apart.
 */
#include "busca/obter_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "../../falsos/servidor_local.hpp"
#include "base/enderecos.hpp"

namespace qel::busca {
namespace {

struct ObterJson : ::testing::Test {
  falsos::ServidorLocal servidor;
  base::Enderecos enderecos;
  // The "/cabecalhos" route writes these three while it answers, so a test reads them after the
  // fetch has returned.
  std::string agente;
  std::string aceita;
  std::string idioma;

  void SetUp() override {
    auto& r = servidor.rotas;
    auto corpo = [](int status, std::string texto, std::string tipo = "application/json") {
      // Captures by value, since the handler runs long after this call's parameters are gone.
      return [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(texto, tipo);
      };
    };
    r.Get("/404", corpo(404, R"({"erro":"nao achei"})"));
    r.Get("/500", corpo(500, R"({"erro":"caiu"})"));
    r.Get("/null", corpo(200, "null"));
    r.Get("/vazio", corpo(200, ""));
    r.Get("/lixo", corpo(200, R"({"a":1} x)"));
    r.Get("/dois", corpo(200, R"({"a":1}{"b":2})"));
    r.Get("/brancos", corpo(200, "  {\"a\":1}\r\n\t\n"));
    r.Get("/quebrado", corpo(200, R"({"a":)"));
    r.Get("/204", corpo(204, ""));
    // The bytes E3 and E9 are "ã" and "é" in Latin-1 and not valid UTF-8 here, so the body parses
    // only if the charset in the header is applied first.
    r.Get("/latin1", corpo(200, "{\"nome\":\"S\xE3o Jos\xE9\"}", "application/json; charset=ISO-8859-1"));
    r.Get("/redir", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(servidor.url("/fim")); });
    r.Get("/fim", corpo(200, R"({"final":true})"));
    r.Get("/lento", [](const httplib::Request&, httplib::Response& res) {
      // The head arrives at once and the body only after the limit: the limit counts the body too.
      res.set_chunked_content_provider("application/json", [](std::size_t enviado, httplib::DataSink& sink) {
        // The first call sends the five bytes that open the object; the next call, with enviado
        // above 0, waits and then closes it.
        if (enviado == 0) return sink.write("{\"a\":", 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(5000));
        sink.write("1}", 2);
        sink.done();
        return true;
      });
    });
    r.Get("/cabecalhos", [this](const httplib::Request& req, httplib::Response& res) {
      agente = req.get_header_value("User-Agent");
      aceita = req.get_header_value("Accept");
      idioma = req.get_header_value("Accept-Language");
      res.set_content("{}", "application/json");
    });
    ASSERT_TRUE(servidor.iniciar());
  }
};

TEST_F(ObterJson, SoUmValorJsonDeUmaResposta2xx) {
  struct Caso {
    const char* caminho;
    // Tells a JSON null, held as the text "null", from no value at all.
    std::optional<std::string> valor;  // compact JSON, or absent
  };
  const Caso casos[] = {
      {"/404", std::nullopt},  // valid JSON, wrong status
      {"/500", std::nullopt},
      {"/null", "null"},       // a present null
      {"/vazio", std::nullopt},
      {"/204", std::nullopt},
      {"/lixo", std::nullopt},
      {"/dois", std::nullopt},
      {"/quebrado", std::nullopt},
      {"/brancos", R"({"a":1})"},
      {"/latin1", R"({"nome":"São José"})"},
      {"/redir", R"({"final":true})"},
      {"/nao-existe", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caminho);
    const auto v = busca_obter_json(enderecos, servidor.url(c.caminho));
    // Stops the test on a mismatch, so that c.valor is known to be set when it is dereferenced
    // below.
    ASSERT_EQ(v.has_value(), c.valor.has_value());
    if (v) {
      EXPECT_EQ(v->dump(), *c.valor);
    }
  }
}

TEST_F(ObterJson, CabecalhosDoCliente) {
  ASSERT_TRUE(busca_obter_json(enderecos, servidor.url("/cabecalhos")));
  EXPECT_EQ(agente, "QelBrowser/1.0 (+https://qel.com.br)");
  // The product site in the agent is the caller's table's.
  enderecos.definir(base::Endereco::site_produto, "https://qel.exemplo");
  ASSERT_TRUE(busca_obter_json(enderecos, servidor.url("/cabecalhos")));
  EXPECT_EQ(agente, "QelBrowser/1.0 (+https://qel.exemplo)");
  EXPECT_EQ(aceita, "*/*");
  // The fixture stores an empty string when the header is not sent, so this checks that no
  // language is announced.
  EXPECT_EQ(idioma, "");
}

TEST_F(ObterJson, TempoTotalContaOCorpo) {
  // Without the limit the whole value would arrive after 5 s and be returned.
  EXPECT_FALSE(busca_obter_json(enderecos, servidor.url("/lento")));
}

// A text that is no address and a scheme other than HTTP give an absent value, not an exception.
TEST(ObterJsonSemServidor, EnderecoInutilizavel) {
  EXPECT_FALSE(busca_obter_json(base::Enderecos(), "nao e endereco"));
  EXPECT_FALSE(busca_obter_json(base::Enderecos(), "ftp://127.0.0.1/x.json"));
}

}  // namespace
}  // namespace qel::busca
