#pragma once
// A fake of the Wikimedia services on 127.0.0.1 for the trail tests: Wikipedia (/wikipedia), Wikidata
// (/wikidata), its query service (/consulta) and Commons (/commons), and the open-data services the person trails
// ask (/musicbrainz, /camara, /openalex), each under its own prefix, pointed at by the address table. A test registers, per path, a rule that reads the request's query and answers; every request is
// recorded as "path?query" with the query decoded, so "no request" is checked, not assumed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../../falsos/servidor_local.hpp"
#include "base/enderecos.hpp"
#include "base/runtime.hpp"

namespace qel::trilha::testes {

struct RespostaFalsa {
  int status = 200;
  std::string corpo;
  std::chrono::milliseconds demora{0};  // before the answer
  std::string redirecionar_para;        // a path on this fake: 301 there instead of the answer
  bool parar_corpo = false;             // the head goes out, then the body stalls until the fake stops
};
using RegraFalsa = std::function<RespostaFalsa(const httplib::Request&)>;

struct WikimediaFalsa : ::testing::Test {
  falsos::ServidorLocal servidor;
  base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
  base::Enderecos enderecos;  // every service on this fake
  std::mutex trava;
  std::map<std::string, RegraFalsa> regras;
  std::vector<std::string> pedidos;
  std::condition_variable acordar;
  bool parando = false;

  // Waits up to `d`, or until the test ends (no sleep outlives the fake).
  void esperar(std::chrono::milliseconds d) {
    std::unique_lock l(trava);
    acordar.wait_for(l, d, [this] { return parando; });
  }

  void SetUp() override {
    base::runtime_definir(&runtime);
    servidor.rotas.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      RegraFalsa regra;
      {
        std::scoped_lock l(trava);
        std::string registro = req.path;
        for (const auto& [k, v] : req.params) registro += (registro == req.path ? "?" : "&") + k + "=" + v;
        pedidos.push_back(registro);
        if (auto it = regras.find(req.path); it != regras.end()) regra = it->second;
      }
      const RespostaFalsa r = regra ? regra(req) : RespostaFalsa{404, "{}"};
      if (r.demora.count() > 0) esperar(r.demora);
      if (!r.redirecionar_para.empty()) return res.set_redirect(servidor.url(r.redirecionar_para), 301);
      res.status = r.status;
      if (!r.parar_corpo) return res.set_content(r.corpo, "application/json");
      res.set_chunked_content_provider("application/json", [this, corpo = r.corpo](std::size_t enviado, httplib::DataSink& sink) {
        if (enviado == 0) return sink.write(corpo.data(), std::min<std::size_t>(corpo.size(), 1));
        esperar(std::chrono::seconds(20));
        sink.done();
        return true;
      });
    });
    ASSERT_TRUE(servidor.iniciar());
    using base::Endereco;
    for (auto [e, prefixo] : {std::pair{Endereco::wikipedia_pt, "/wikipedia"}, {Endereco::wikidata, "/wikidata"},
                              {Endereco::wikidata_sparql, "/consulta"}, {Endereco::wikimedia_commons, "/commons"},
                              {Endereco::musicbrainz, "/musicbrainz"}, {Endereco::camara_deputados, "/camara"},
                              {Endereco::openalex, "/openalex"}}) {
      enderecos.definir(e, servidor.base() + prefixo);
    }
  }
  void TearDown() override {
    {
      std::scoped_lock l(trava);
      parando = true;
    }
    acordar.notify_all();
    servidor.parar();
    runtime.parar();
    base::runtime_definir(nullptr);
  }

  void responder(const std::string& caminho, RegraFalsa regra) {
    std::scoped_lock l(trava);
    regras[caminho] = std::move(regra);
  }
  // Answers by the value of one query parameter; any other value gets 404.
  void por_parametro(const std::string& caminho, const std::string& parametro, std::map<std::string, std::string> corpos) {
    responder(caminho, [parametro, corpos = std::move(corpos)](const httplib::Request& req) {
      const auto it = corpos.find(req.get_param_value(parametro));
      return it == corpos.end() ? RespostaFalsa{404, "{}"} : RespostaFalsa{200, it->second};
    });
  }
  std::vector<std::string> feitos() {
    std::scoped_lock l(trava);
    return pedidos;
  }
};

}  // namespace qel::trilha::testes
