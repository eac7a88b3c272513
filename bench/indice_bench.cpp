// The downloaded index's search against a local range server that waits 20 ms before every answer, with 1, 3 and
// 8 query words. `razao` is the time of one search over the sequential bound, (words + blocks) x 20 ms: a search
// that reads its term ranges in one wave and its blocks in another is near 2 / (words + blocks).
// Then one stalled page file in the split layout (BM_ListaParada). Beside them, pack members decoded per second
// against `gzip -dc` on the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <filesystem>
#include <fstream>
#include <random>

#include "../tests/falsos/servidor_indice.hpp"
#include "base/json.hpp"
#include "base/relogio.hpp"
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
  base::RelogioReal relogio{runtime};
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
    const auto r = indice_buscar_em(a.runtime, a.relogio, a.indice, termo);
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

// One stalled page file: the block list of page file 0 sends its headers and then nothing, and the index's client
// gives up after kTempoParado (8 s in the application; 1 s here, so an iteration stays short). Page files hold 50
// pages, so the 30 best pages of "alfa" lie in several files, some of them in file 0; "zulu" lies in file 4 alone.
// Each iteration opens the index afresh (nothing cached, nothing remembered) and measures, in time-outs:
//   `primeira`  the first search that needs file 0 (each of its pages in file 0 once waited a time-out of its own)
//   `seguinte`  the same search again at once (file 0 is remembered as failed)
// and in milliseconds `outra_ms`: a search of file 4 alone, run while the first one waits inside the stalled
// transfer (it once waited for that transfer to end, a whole time-out), beside `sozinha_ms`, the same search alone.
constexpr auto kTempoParado = std::chrono::milliseconds(1000);

struct AmbienteParado {
  qel::falsos::ServidorIndice servidor;
  base::Runtime runtime{base::Runtime::Opcoes{2, 32}};
  base::RelogioReal relogio{runtime};

  AmbienteParado() {
    auto c = corpus();
    for (int i = 200; i < 240; ++i) c[static_cast<std::size_t>(i)].texto += "zulu ";
    OpcoesPublicacao o;
    o.fatias = 256;
    o.partes = 8;
    o.paginas_por_bloco = 16;
    o.layout = LayoutPaginas::dividido;
    o.bits_local = 6;
    o.paginas_por_arquivo = 50;
    servidor.publicar("v3", indice_publicar(c, o).value());
    if (!servidor.iniciar()) std::abort();
    servidor.emudecer("v3/p0.idx.json");
  }
  std::shared_ptr<Indice> abrir() {
    auto indice = indice_abrir_de(runtime, servidor.base());
    if (!indice) std::abort();
    indice->cliente.tempo_total = kTempoParado;
    return indice;
  }
};

double segundos_desde(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void BM_ListaParada(benchmark::State& state) {
  static AmbienteParado a;
  const double tempo = std::chrono::duration<double>(kTempoParado).count();
  double primeira = 0, seguinte = 0, outra = 0, sozinha = 0;
  std::size_t resultados = 0;
  for (auto _ : state) {
    auto indice = a.abrir();
    auto t = std::chrono::steady_clock::now();
    (void)indice_buscar_em(a.runtime, a.relogio, indice, "zulu");
    sozinha += segundos_desde(t);

    indice = a.abrir();
    const auto inicio = std::chrono::steady_clock::now();
    auto parada = std::async(std::launch::async, [&] { return indice_buscar_em(a.runtime, a.relogio, indice, "alfa"); });
    while (a.servidor.parados() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    t = std::chrono::steady_clock::now();
    (void)indice_buscar_em(a.runtime, a.relogio, indice, "zulu");
    outra += segundos_desde(t);
    resultados = parada.get().size();
    primeira += segundos_desde(inicio);
    t = std::chrono::steady_clock::now();
    (void)indice_buscar_em(a.runtime, a.relogio, indice, "alfa");
    seguinte += segundos_desde(t);
    a.servidor.soltar();  // the stalled answers the client gave up on
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["primeira"] = primeira / n / tempo;
  state.counters["seguinte"] = seguinte / n / tempo;
  state.counters["outra_ms"] = outra / n * 1000.0;
  state.counters["sozinha_ms"] = sozinha / n * 1000.0;
  state.counters["resultados"] = static_cast<double>(resultados);
}
BENCHMARK(BM_ListaParada)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
