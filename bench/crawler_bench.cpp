// The crawler against wget on the same loopback site, in the same run: a 1,000-page HTML site (the start page, 27
// pages at depth 1, 36 more under each at depth 2), served with 0 and 20 ms of latency per answer; our crawl with
// no pause between requests and a budget above the site's size, then `wget -r -l 2 -e robots=on`. Reports pages
// per second for both, their ratio, and the peak resident memory of this process (the crawl, and the fake site
// besides) and of wget.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../tests/falsos/servidor_local.hpp"
#include "base/http_testes.hpp"
#include "base/runtime.hpp"
#include "crawler/crawler.hpp"

extern char** environ;

namespace {

constexpr int kRamos = 27;
constexpr int kFolhas = 36;
constexpr int kPaginas = 1 + kRamos + kRamos * kFolhas;  // 1,000

std::string texto_de_enchimento() {
  std::string t;
  for (int i = 0; i < 30; ++i) t += "<p>Uma linha de texto da página, para que o corpo tenha o tamanho de uma página comum.</p>\n";
  return t;
}

std::string pagina(const std::string& links) {
  static const std::string enchimento = texto_de_enchimento();
  return "<!doctype html><html><head><meta charset=utf-8><title>p</title></head><body>" + links + enchimento +
         "</body></html>";
}

void servir(qel::falsos::ServidorLocal& s, std::chrono::milliseconds latencia) {
  auto esperar = [latencia] {
    if (latencia.count() > 0) std::this_thread::sleep_for(latencia);  // the site's own latency, not a test delay
  };
  s.rotas.Get("/robots.txt", [esperar](const httplib::Request&, httplib::Response& res) {
    esperar();
    res.set_content("User-agent: *\nDisallow: /nada\n", "text/plain");
  });
  s.rotas.Get("/", [esperar](const httplib::Request&, httplib::Response& res) {
    esperar();
    std::string l;
    for (int i = 0; i < kRamos; ++i) l += "<a href=\"/r" + std::to_string(i) + "/\">r</a>\n";
    res.set_content(pagina(l), "text/html");
  });
  s.rotas.Get(R"(/r(\d+)/)", [esperar](const httplib::Request&, httplib::Response& res) {
    esperar();
    std::string l;
    for (int j = 0; j < kFolhas; ++j) l += "<a href=\"f" + std::to_string(j) + ".html\">f</a>\n";
    res.set_content(pagina(l), "text/html");
  });
  s.rotas.Get(R"(/r(\d+)/f(\d+)\.html)", [esperar](const httplib::Request&, httplib::Response& res) {
    esperar();
    res.set_content(pagina("<a href=\"/\">início</a>"), "text/html");
  });
  s.rotas.new_task_queue = [] { return new httplib::ThreadPool(4); };
}

double rodar_wget(const std::string& url, long& rss_kb) {
  std::string modelo = (std::filesystem::temp_directory_path() / "qel-wget-XXXXXX").string();
  if (mkdtemp(modelo.data()) == nullptr) return -1;
  // GNU time measures wget's own peak: a child spawned from this process would start with this process's pages.
  const std::string medida = modelo + "/rss";
  std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M", "-o", medida, "/usr/bin/wget", "-q", "-r", "-l", "2",
                                   "-e", "robots=on", "--no-proxy", "-P", modelo + "/site", url};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const auto inicio = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int estado = 0;
  waitpid(pid, &estado, 0);
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  std::ifstream f(medida);
  if (!(f >> rss_kb)) rss_kb = -1;
  std::filesystem::remove_all(modelo);
  return segundos;
}

void BM_CrawlerContraWget(benchmark::State& state) {
  const std::chrono::milliseconds latencia(state.range(0));
  qel::falsos::ServidorLocal servidor;
  servir(servidor, latencia);
  if (!servidor.iniciar()) {
    state.SkipWithError("o site de teste não subiu");
    return;
  }
  base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(servidor.porta()));
  base::Runtime runtime(base::Runtime::Opcoes{.trabalhadores = 1, .bloqueantes = 1});
  base::runtime_definir(&runtime);  // the crawl's real clock
  qel::crawler::OpcoesCrawl opcoes;
  opcoes.atraso = std::chrono::milliseconds(0);
  double nossas = 0, deles = 0;
  long rss_wget = 0;
  std::size_t paginas = 0;
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    const auto r = qel::crawler::crawler_thread_iniciar(servidor.base() + "/", 5000, opcoes);
    const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    state.SetIterationTime(segundos);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    paginas = r->size();
    nossas = static_cast<double>(paginas) / segundos;
    const double t_wget = rodar_wget(servidor.base() + "/", rss_wget);
    if (t_wget <= 0) {
      state.SkipWithError("wget não rodou");
      break;
    }
    deles = kPaginas / t_wget;
  }
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  state.counters["paginas"] = static_cast<double>(paginas);
  state.counters["paginas_por_s"] = nossas;
  state.counters["wget_paginas_por_s"] = deles;
  state.counters["razao_wget"] = deles > 0 ? nossas / deles : 0;
  state.counters["rss_pico_kb"] = static_cast<double>(uso.ru_maxrss);
  state.counters["wget_rss_pico_kb"] = static_cast<double>(rss_wget);
  base::http_testes::limpar();
  base::runtime_definir(nullptr);
}

}  // namespace

BENCHMARK(BM_CrawlerContraWget)->Arg(0)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
