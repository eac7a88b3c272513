/*
 * Runs the JSON fetch and the SPARQL query against a local HTTP server and checks what they make
 * of error statuses, odd encodings, deep or large bodies, redirects and a stalled transfer. SetUp
 * registers the routes, starts the server and points the addresses at it. Some handlers store what
 * they received in fixture fields, which the test compares once the call is back. TearDown frees a
 * handler that may still be holding its body before it stops the server.
 */
#include "trilha/obter_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>

#include "../../falsos/servidor_local.hpp"
#include "base/enderecos.hpp"

namespace qel::trilha {
namespace {

// Gives arrays nested niveis deep, the innermost one empty: 2 gives "[[]]". The depth limit is
// probed on both sides, with 127 accepted and 128 refused.
std::string aninhado(int niveis) { return std::string(niveis, '[') + std::string(niveis, ']'); }

struct ObterJsonTrilha : ::testing::Test {
  falsos::ServidorLocal servidor;
  base::Enderecos enderecos;
  std::mutex trava;
  std::condition_variable soltar;
  bool terminou = false;
  std::string agente, aceita, consulta;

  void SetUp() override {
    auto& r = servidor.rotas;
    // The handler copies status, text and type, since these parameters are gone by the time a
    // request arrives.
    auto corpo = [](int status, std::string texto, std::string tipo) {
      return [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(texto, tipo);
      };
    };
    r.Get("/404", corpo(404, R"({"erro":1})", "application/json"));
    r.Get("/500", corpo(500, R"({"erro":1})", "application/json"));
    // E7 and E3 are "ç" and "ã" in this charset but are not valid UTF-8 here, so the JSON parses
    // only if the body is converted first.
    r.Get("/latin1", corpo(200, "{\"t\":\"a\xE7\xE3o\"}", "application/json; charset=ISO-8859-1"));
    r.Get("/bom", corpo(200, "\xEF\xBB\xBF{\"t\":\"ok\"}", ""));
    // The text is full of zero bytes, so its length has to be given or the string would end at the
    // first one: 2 bytes of mark plus 9 characters of 2 bytes each make 20.
    r.Get("/utf16", corpo(200, std::string("\xFF\xFE{\0\"\0t\0\"\0:\0\"\0\xE7\0\"\0}\0", 20), "application/json; charset=utf-8"));
    r.Get("/rotulo", corpo(200, "{\"t\":\"\xC3\xA7\"}", "application/json; charset=x-nao-existe"));
    r.Get("/brancos", corpo(200, "{\"a\":1}  \n", "application/json"));
    r.Get("/letra", corpo(200, "{\"a\":1} x", "application/json"));
    r.Get("/127", corpo(200, aninhado(127), "application/json"));
    r.Get("/128", corpo(200, aninhado(128), "application/json"));
    // The brackets and quotes bring the body to exactly 4 bytes over the cap.
    r.Get("/grande", corpo(200, "[\"" + std::string(kMaxBytesCorpo, 'a') + "\"]", "application/json"));
    r.Get("/redir", [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(servidor.url("/fim"), 301); });
    r.Get("/fim", corpo(200, R"({"fim":true})", "application/json"));
    r.Get("/parado", [this](const httplib::Request&, httplib::Response& res) {
      // The head goes out at once; the body waits until the test is over, far past the client's limit.
      res.set_chunked_content_provider("application/json", [this](std::size_t enviado, httplib::DataSink& sink) {
        // enviado is the count of bytes sent so far. The first call sends 5 bytes, an unfinished
        // object, and the next call blocks.
        if (enviado == 0) return sink.write("{\"a\":", 5);
        std::unique_lock l(trava);
        soltar.wait_for(l, std::chrono::seconds(20), [this] { return terminou; });
        sink.done();
        return true;
      });
    });
    r.Get("/cabecalhos", [this](const httplib::Request& req, httplib::Response& res) {
      agente = req.get_header_value("User-Agent");
      aceita = req.get_header_value("Accept");
      res.set_content("{}", "application/json");
    });
    r.Get("/sparql", [this](const httplib::Request& req, httplib::Response& res) {
      consulta = req.get_param_value("query");
      // The format parameter is echoed in the first row, so the test can see that "json" was
      // requested without another field.
      const std::string formato = req.get_param_value("format");
      if (consulta == "sem resultados") return res.set_content(R"({"head":{}})", "application/json");
      if (consulta == "objeto") return res.set_content(R"({"results":{"bindings":{"a":1}}})", "application/json");
      res.set_content(R"({"results":{"bindings":[{"x":{"type":"literal","value":")" + formato + R"("}},{"y":1}]}})",
                      "application/json");
    });
    ASSERT_TRUE(servidor.iniciar());
    // Only the base is set; the "/sparql" part of the route has to come from the function under
    // test.
    enderecos.definir(base::Endereco::wikidata_sparql, servidor.base());
    enderecos.definir(base::Endereco::site_produto, "https://qel.exemplo");
  }
  void TearDown() override {
    {
      std::scoped_lock l(trava);
      // Set under the lock, so a handler cannot check the flag and then miss the notification.
      // Without this release it could sit in its wait for up to 20 seconds.
      terminou = true;
    }
    soltar.notify_all();
    servidor.parar();
  }
};

TEST_F(ObterJsonTrilha, Respostas) {
  struct Caso {
    const char* caminho;
    std::optional<std::string> valor;
  };
  const Caso casos[] = {
      {"/404", std::nullopt},
      {"/500", std::nullopt},
      {"/latin1", R"({"t":"ação"})"},     // ISO-8859-1 reads as windows-1252
      {"/bom", R"({"t":"ok"})"},          // no Content-Type, the mark is not text
      {"/utf16", R"({"t":"ç"})"},         // FF FE wins over the header's UTF-8
      {"/rotulo", R"({"t":"ç"})"},        // an unknown label reads as UTF-8
      {"/brancos", R"({"a":1})"},
      {"/letra", std::nullopt},
      {"/127", aninhado(127)},
      {"/128", std::nullopt},
      {"/grande", std::nullopt},          // past the body cap
      {"/redir", R"({"fim":true})"},
      {"/nao-existe", std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caminho);
    const auto v = trilha_obter_json(enderecos, servidor.url(c.caminho), 5000);
    // Fatal on a mismatch, so that *c.valor is read only when both sides hold a value. The
    // comparison uses the compact dump, which is why the blanks of "/brancos" are not in its
    // expected text.
    ASSERT_EQ(v.has_value(), c.valor.has_value());
    if (v) {
      EXPECT_EQ(v->dump(), *c.valor);
    }
  }
}

TEST_F(ObterJsonTrilha, CorpoParadoPassaDoLimite) {
  // The head and 5 bytes arrive at once, so the call fails only if the 300 ms limit also covers
  // the rest of the body.
  EXPECT_FALSE(trilha_obter_json(enderecos, servidor.url("/parado"), 300).has_value());
}

TEST_F(ObterJsonTrilha, CabecalhosDeIdentidade) {
  ASSERT_TRUE(trilha_obter_json(enderecos, servidor.url("/cabecalhos"), 5000).has_value());
  EXPECT_EQ(agente, "QelBrowser/1.0 (+https://qel.exemplo)");
  EXPECT_EQ(aceita, "application/json");
  // Text that is not an address gives an empty result, like any failed fetch.
  EXPECT_FALSE(trilha_obter_json(enderecos, "nao e endereco", 5000).has_value());
}

TEST_F(ObterJsonTrilha, Sparql) {
  // In an unescaped URL "&" would end the parameter, "#" would cut off the rest and "+" would
  // arrive as a blank.
  const std::string texto = "SELECT ?x WHERE { ?x wdt:P31 \"Ação\" . } # fim & mais+1";
  const std::vector<nlohmann::ordered_json> linhas = trilha_sparql(enderecos, texto, 5000);
  EXPECT_EQ(consulta, texto);  // blanks, quotes, braces and accents arrive intact
  ASSERT_EQ(linhas.size(), 2u);
  EXPECT_EQ(linhas[0]["x"]["value"], "json");
  // A row passes through as received, even though y is a bare number and not the usual object with
  // type and value.
  EXPECT_EQ(linhas[1].dump(), R"({"y":1})");
  EXPECT_TRUE(trilha_sparql(enderecos, "sem resultados", 5000).empty());
  EXPECT_TRUE(trilha_sparql(enderecos, "objeto", 5000).empty());
  // A failed request also gives an empty list, so a caller cannot tell it from a query without
  // rows.
  enderecos.definir(base::Endereco::wikidata_sparql, servidor.url("/404"));
  EXPECT_TRUE(trilha_sparql(enderecos, "qualquer", 5000).empty());
}

}  // namespace
}  // namespace qel::trilha
