// Guessed official sites against local fakes with injected delays: how close the whole call comes to the critical
// path those delays allow (the slowest chain of resolutions of one name plus the slowest page read), reported as a
// ratio. The rest (the other 190 resolutions, 48 at a time, TLS handshakes, the Wikidata look-up) should hide
// behind that path; the target is a ratio of at most 1.2.
//
// Delays: every name fails after 5 ms; valeverde.gov.br fails after 120 ms and its "www." form answers after 120 ms;
// five other names resolve after 30 ms; the pages answer after 40 to 160 ms. Critical path: 240 + 160 = 400 ms.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <thread>

#include "base/enderecos.hpp"
#include "base/http_testes.hpp"
#include "busca/rede_sites.hpp"
#include "busca/sites_chutados.hpp"

namespace {

using namespace std::chrono_literals;
using qel::busca::RedeSites;
using qel::busca::Resolvedor;

constexpr auto kCaminhoCritico = 400ms;

class ResolvedorComDemoras final : public Resolvedor {
 public:
  std::map<std::string, std::pair<std::chrono::milliseconds, bool>> nomes;
  std::vector<std::string> resolver(const std::string& nome) override {
    const auto it = nomes.find(nome);
    const auto [demora, resolve] = it == nomes.end() ? std::pair{5ms, false} : it->second;
    std::this_thread::sleep_for(demora);
    return resolve ? std::vector<std::string>{"203.0.113.7"} : std::vector<std::string>{};
  }
};

struct Fakes {
  const std::string pasta = std::string(QEL_FONTE) + "/tests/falsos/tls-sites/";
  httplib::SSLServer tls{(pasta + "servidor.pem").c_str(), (pasta + "servidor-chave.pem").c_str()};
  httplib::Server wikidata;
  std::thread t1, t2;
  base::Enderecos enderecos;
  std::map<std::string, std::chrono::milliseconds> paginas;
  std::shared_ptr<ResolvedorComDemoras> resolvedor = std::make_shared<ResolvedorComDemoras>();

  Fakes() {
    paginas = {{"www.valeverde.gov.br", 160ms}, {"universidadevaleverde.com", 40ms}, {"valeverde.com.br", 80ms},
               {"uvv.com.br", 120ms},          {"vale.org.br", 60ms},               {"universidadevale.com.br", 100ms}};
    resolvedor->nomes["valeverde.gov.br"] = {120ms, false};
    resolvedor->nomes["www.valeverde.gov.br"] = {120ms, true};
    for (const auto& [nome, demora] : paginas) {
      if (nome != "www.valeverde.gov.br") resolvedor->nomes[nome] = {30ms, true};
    }
    tls.Get("/", [this](const httplib::Request& req, httplib::Response& res) {
      std::string host = req.get_header_value("Host");
      host = host.substr(0, host.find(':'));
      if (auto it = paginas.find(host); it != paginas.end()) std::this_thread::sleep_for(it->second);
      res.set_content("<title>Universidade Vale Verde</title>", "text/html");
    });
    wikidata.Get("/w/api.php", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"search":[]})", "application/json");
    });
    const int porta_tls = tls.bind_to_any_port("127.0.0.1");
    const int porta_wd = wikidata.bind_to_any_port("127.0.0.1");
    t1 = std::thread([this] { tls.listen_after_bind(); });
    t2 = std::thread([this] { wikidata.listen_after_bind(); });
    while (!tls.is_running() || !wikidata.is_running()) std::this_thread::yield();
    base::http_testes::ca_extra(pasta + "ca.pem");
    base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(porta_tls));
    for (const auto& [nome, demora] : paginas) {
      base::http_testes::conectar_a(nome + ":443", "127.0.0.1:" + std::to_string(porta_tls));
    }
    enderecos.definir(base::Endereco::wikidata, "http://127.0.0.1:" + std::to_string(porta_wd));
  }
  ~Fakes() {
    tls.stop();
    wikidata.stop();
    t1.join();
    t2.join();
    base::http_testes::limpar();
  }
};

void BM_SitesChutados(benchmark::State& estado) {
  Fakes fakes;
  RedeSites rede(fakes.resolvedor);
  std::size_t sites = 0;
  double total_s = 0;
  for (auto _ : estado) {
    const auto inicio = std::chrono::steady_clock::now();
    sites = qel::busca::fonte_sites_chutados(fakes.enderecos, "Universidade Vale Verde", rede).size();
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - inicio;
    total_s += dt.count();
    estado.SetIterationTime(dt.count());
  }
  estado.counters["sites"] = static_cast<double>(sites);
  estado.counters["razao_caminho_critico"] =
      total_s / static_cast<double>(estado.iterations()) / std::chrono::duration<double>(kCaminhoCritico).count();
}
BENCHMARK(BM_SitesChutados)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
