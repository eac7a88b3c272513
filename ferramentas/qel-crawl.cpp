// qel-crawl URL --orcamento N [--atraso-ms N] [--local]
//
// Crawls one site as the application does (its own thread and event loop, robots.txt, depth 2, the budget) and
// prints one JSON line per page gathered: {"url", "bytes_html", "profundidade"}. --atraso-ms replaces the pause
// between requests (benchmarks use 0). --local lets the crawl reach a fake site on this machine: the start
// address's "ip:porta" is exempted from the internal-address guard, as tests do; a test tool, never shipped.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/http_testes.hpp"
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "base/url_curl.hpp"
#include "crawler/crawler.hpp"

namespace {

int uso() {
  std::fprintf(stderr, "uso: qel-crawl URL --orcamento N [--atraso-ms N] [--local]\n");
  return 2;
}

bool numero(const char* texto, unsigned long long& valor) {
  char* fim = nullptr;
  valor = std::strtoull(texto, &fim, 10);
  return fim != texto && *fim == '\0' && texto[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  std::string url;
  unsigned long long orcamento = 0;
  bool tem_orcamento = false;
  bool local = false;
  qel::crawler::OpcoesCrawl opcoes;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    unsigned long long n = 0;
    if (a == "--orcamento" && i + 1 < argc && numero(argv[i + 1], n)) {
      orcamento = n;
      tem_orcamento = true;
      ++i;
    } else if (a == "--atraso-ms" && i + 1 < argc && numero(argv[i + 1], n)) {
      opcoes.atraso = std::chrono::milliseconds(n);
      ++i;
    } else if (a == "--local") {
      local = true;
    } else if (url.empty() && !a.starts_with("--")) {
      url = a;
    } else {
      return uso();
    }
  }
  if (url.empty() || !tem_orcamento) return uso();
  if (local) {
    const auto partes = base::url_curl(url);
    if (!partes || partes->host != "127.0.0.1") {
      std::fprintf(stderr, "--local só vale para http://127.0.0.1:porta/\n");
      return 2;
    }
    base::http_testes::tratar_como_externo("127.0.0.1:" + std::to_string(partes->porta));
  }
  base::Runtime runtime(base::Runtime::Opcoes{.trabalhadores = 1, .bloqueantes = 1});
  base::runtime_definir(&runtime);

  const auto r = qel::crawler::crawler_thread_iniciar(url, orcamento, opcoes);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  for (const auto& p : *r) {
    base::Json linha = {{"url", p.url}, {"bytes_html", p.html.size()}, {"profundidade", p.profundidade}};
    std::printf("%s\n", linha.dump().c_str());
  }
  base::runtime_definir(nullptr);
  return 0;
}
