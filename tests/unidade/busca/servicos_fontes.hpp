#pragma once
// One fake on 127.0.0.1 for every answer source's service, each under its own path prefix, counting the requests so
// that "no request" is checked, not assumed; and the whole command table on the in-memory back end to call them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../falsos/servidor_local.hpp"
#include "../comum/app_falsa.hpp"
#include "base/enderecos.hpp"
#include "busca/obter_json.hpp"

namespace qel::busca::testes_fontes {

using Json = nlohmann::ordered_json;
using plataforma::falsa::Recebido;

struct Resposta {
  int status = 200;
  std::string corpo;
  std::string tipo = "application/json";
  std::chrono::milliseconds demora{0};
};

// One fake for all services: a request is answered by the rule registered for its path, which may read the query.
struct Servicos {
  falsos::ServidorLocal servidor;
  std::mutex trava;
  std::vector<std::string> pedidos;  // "path?query", in order
  std::map<std::string, std::function<Resposta(const httplib::Request&)>> rotas;
  base::Enderecos enderecos;  // every service on this fake

  Servicos() {
    servidor.rotas.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::function<Resposta(const httplib::Request&)> regra;
      {
        std::scoped_lock l(trava);
        pedidos.push_back(req.target);
        if (auto it = rotas.find(req.path); it != rotas.end()) regra = it->second;
      }
      const Resposta r = regra ? regra(req) : Resposta{404, "{}"};
      if (r.demora.count() > 0) std::this_thread::sleep_for(r.demora);
      res.status = r.status;
      res.set_content(r.corpo, r.tipo);
    });
    servidor.iniciar();
    using base::Endereco;
    for (auto [e, prefixo] : {std::pair{Endereco::wikipedia_pt, "/wikipedia"}, {Endereco::wiktionary_pt, "/wiktionary"},
                              {Endereco::wikidata, "/wikidata"}, {Endereco::wikimedia_commons, "/commons"},
                              {Endereco::openverse, "/openverse"}, {Endereco::musicbrainz, "/musicbrainz"},
                              {Endereco::youtube, "/youtube"}, {Endereco::dicio, "/dicio"},
                              {Endereco::photon, "/photon"}, {Endereco::openstreetmap, "/osm"}}) {
      enderecos.definir(e, servidor.base() + prefixo);
    }
  }
  ~Servicos() { fontes_testes::restaurar_limite(); }

  void responder(const std::string& caminho, std::function<Resposta(const httplib::Request&)> regra) {
    std::scoped_lock l(trava);
    rotas[caminho] = std::move(regra);
  }
  void fixo(const std::string& caminho, std::string corpo, int status = 200) {
    responder(caminho, [corpo, status](const httplib::Request&) { return Resposta{status, corpo}; });
  }
  std::vector<std::string> feitos() {
    std::scoped_lock l(trava);
    return pedidos;
  }
  std::size_t quantos() { return feitos().size(); }
};

// The whole command table on the in-memory back end; the runtime stops in TearDown, before the fake goes away.
struct Fontes : testes::AppFalsa {
  Servicos servicos;

  void SetUp() override {
    testes::AppFalsa::SetUp();
    enderecos_app() = servicos.enderecos;
  }

  // The command's JSON answer; a dispatcher error comes back as "erro: <text>".
  std::string pedir(const std::string& comando, const Json& corpo) {
    const auto r = chamar(comando, corpo.dump());
    if (r.tipo != Recebido::Tipo::json) return "erro: " + r.texto;
    return r.texto;
  }
  Json pedir_json(const std::string& comando, const Json& corpo) {
    const std::string texto = pedir(comando, corpo);
    const auto j = Json::parse(texto, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << texto;
    return j;
  }
};

inline std::string param(const httplib::Request& req, const char* chave) {
  return req.has_param(chave) ? req.get_param_value(chave) : "";
}

}  // namespace qel::busca::testes_fontes
