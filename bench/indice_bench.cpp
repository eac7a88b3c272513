// The downloaded index's search against a local range server that waits 20 ms before every answer, with 1, 3 and
// 8 query words. `razao` is the time of one search over the sequential bound, (words + blocks) x 20 ms: a search
// that reads its term ranges in one wave and its blocks in another is near 2 / (words + blocks).
// Beside it, pack members decoded per second against `gzip -dc` on the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "../tests/falsos/servidor_indice.hpp"
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "indice/abertura.hpp"
#include "indice/buscar.hpp"
#include "indice/formato.hpp"
#include "indice/gzip.hpp"
#include "indice/publicar.hpp"

extern char** environ;

namespace {

using namespace qel::indice;

constexpr int kLatenciaMs = 20;
const char* const kPalavras[] = {"alfa", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};

// 400 pages; page i holds word j when (i + j) mod 5 < 2, so every word matches 160 pages, spread over every
// block, and the 30 best of a query lie in several blocks.
std::vector<PaginaCorpus> corpus() {
  std::vector<PaginaCorpus> c;
  for (int i = 0; i < 400; ++i) {
    std::string texto;
    for (int j = 0; j < 8; ++j) {
      if ((i + j) % 5 < 2) texto += std::string(kPalavras[j]) + " ";
    }
    c.push_back({"https://pagina" + std::to_string(i) + ".example/", "Página " + std::to_string(i), texto});
  }
  return c;
}

struct Ambiente {
  qel::falsos::ServidorIndice servidor;
  base::Runtime runtime{base::Runtime::Opcoes{2, 32}};
  std::shared_ptr<Indice> indice;

  Ambiente() {
    OpcoesPublicacao o;
    o.fatias = 256;
    o.partes = 8;
    o.paginas_por_bloco = 16;
    servidor.publicar("v3", indice_publicar(corpus(), o).value());
    if (!servidor.iniciar()) std::abort();
    indice = indice_abrir_de(runtime, servidor.base());
    if (!indice) std::abort();
    servidor.latencia_ms = kLatenciaMs;
  }
};

Ambiente& ambiente() {
  static Ambiente a;
  return a;
}

void BM_IndiceBuscar(benchmark::State& state) {
  Ambiente& a = ambiente();
  std::string termo;
  for (int j = 0; j < state.range(0); ++j) termo += std::string(kPalavras[j]) + " ";
  std::size_t blocos = 0;
  std::size_t resultados = 0;
  double segundos = 0;
  for (auto _ : state) {
    a.servidor.esquecer_pedidos();
    const auto inicio = std::chrono::steady_clock::now();
    const auto r = indice_buscar_em(a.runtime, a.indice, termo);
    segundos += std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    resultados = r.size();
    blocos = a.servidor.contar("v3/paginas.pack");
    benchmark::DoNotOptimize(r);
    if (std::getenv("QEL_BENCH_PEDIDOS")) {
      const auto ps = a.servidor.pedidos();
      for (const auto& p : ps) {
        std::fprintf(stderr, "%6.1f ms %s %s\n",
                     std::chrono::duration<double, std::milli>(p.chegada - inicio).count(), p.arquivo.c_str(), p.faixa.c_str());
      }
    }
  }
  const double media = segundos / static_cast<double>(state.iterations());
  const double sequencial = static_cast<double>(state.range(0) + static_cast<long>(blocos)) * kLatenciaMs / 1000.0;
  state.counters["palavras"] = static_cast<double>(state.range(0));
  state.counters["blocos"] = static_cast<double>(blocos);
  state.counters["resultados"] = static_cast<double>(resultados);
  state.counters["razao"] = media / sequencial;
}
BENCHMARK(BM_IndiceBuscar)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// About 8 MiB of page-block text in 2,048 members of one pack.
struct Pack {
  std::vector<std::string> membros;
  std::string concatenado;
  std::size_t bytes_texto = 0;
  std::filesystem::path arquivo;

  Pack() {
    std::mt19937 gerador(11);
    for (int m = 0; m < 2048; ++m) {
      std::string bloco;
      for (int l = 0; l < 64; ++l) {
        bloco += "https://site" + std::to_string(gerador() % 100000) + ".example/caminho/" +
                 std::to_string(gerador()) + "\tTítulo da página " + std::to_string(gerador() % 1000) + "\n";
      }
      bytes_texto += bloco.size();
      membros.push_back(gzip_comprimir(bloco));
      concatenado += membros.back();
    }
    arquivo = std::filesystem::temp_directory_path() / ("qel-indice-bench-" + std::to_string(getpid()) + ".pack");
    std::ofstream(arquivo, std::ios::binary) << concatenado;
  }
  ~Pack() {
    std::error_code ec;
    std::filesystem::remove(arquivo, ec);
  }
};

Pack& pack() {
  static Pack p;
  return p;
}

void BM_MembrosDecodificados(benchmark::State& state) {
  Pack& p = pack();
  for (auto _ : state) {
    for (const std::string& m : p.membros) benchmark::DoNotOptimize(gzip_primeiro_membro(m));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(p.bytes_texto) * state.iterations());
}
BENCHMARK(BM_MembrosDecodificados)->Unit(benchmark::kMillisecond);

// The same members through the system's gzip, output thrown away (process start included).
void BM_GzipDc(benchmark::State& state) {
  Pack& p = pack();
  const std::string caminho = p.arquivo.string();
  for (auto _ : state) {
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("gzip"), const_cast<char*>("-dc"), const_cast<char*>(caminho.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "gzip", &acoes, nullptr, argv, environ) != 0) {
      state.SkipWithError("gzip não começou");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&acoes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(p.bytes_texto) * state.iterations());
}
BENCHMARK(BM_GzipDc)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
