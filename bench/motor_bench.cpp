// Query understanding: one request whose prompt prefix (instructions and examples) is read back from its state
// file, against one that evaluates the whole prompt (the state file deleted before each request), on a tiny
// generated model (scripts/gerar_modelo_motor.py) made wide enough in its feed-forward blocks that evaluating a
// prompt token costs about what it costs in a small real network. The model is loaded once, outside the timing.
// Prints the ratio of the two means at the end (the cached request should be at least 3 times faster).
// QEL_BENCH_PROCESSADORES sets the processor count the requests size their threads by (default: the machine's);
// on a shared machine a low count keeps spinning threads from outnumbering the free cores.
//
// The answer is generated under the grammar in both cases (about 15 tokens); with the tiny model that part is
// mostly the grammar sampler walking the whole 151,936-token vocabulary per token.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/relogio.hpp"
#include "motor/entender.hpp"
#include "motor/motor.hpp"
#include "plataforma/falsa/falsa.hpp"

namespace {

namespace fs = std::filesystem;

struct Ambiente {
  plataforma::falsa::PlataformaFalsa plat;
  base::RelogioFalso relogio;
  fs::path pasta;
  std::shared_ptr<qel::motor::Motor> m;

  Ambiente() {
    const auto exe = fs::read_symlink("/proc/self/exe");
    plat.ajustar([&](auto& s) { s.executavel = exe.string(); });
    pasta = fs::temp_directory_path() / ("qel-motor-bench-" + std::to_string(::getpid()));
    fs::create_directories(pasta);
    m = qel::motor::motor_novo(pasta, exe.parent_path() / qel::motor::kPastaLlama, plat.sistema(), relogio);
    if (const char* p = std::getenv("QEL_BENCH_PROCESSADORES")) m->processadores = static_cast<unsigned>(std::atoi(p));
    fs::create_symlink(QEL_MODELO_MOTOR_BENCH, m->caminho_modelo);
    if (!qel::motor::motor_carregar(*m)) std::fprintf(stderr, "o modelo do bench não carregou\n");
  }
  ~Ambiente() {
    m.reset();
    std::error_code ec;
    fs::remove_all(pasta, ec);
  }
};

Ambiente& ambiente() {
  static Ambiente a;
  return a;
}

double g_guardado = 0, g_inteiro = 0;

void BM_ComPrefixoGuardado(benchmark::State& estado) {
  auto& a = ambiente();
  if (!qel::motor::motor_entender(*a.m, "site da receita")) {  // writes the state file
    estado.SkipWithError("sem resposta");
    return;
  }
  for (auto _ : estado) benchmark::DoNotOptimize(qel::motor::motor_entender(*a.m, "site da receita"));
}

void BM_PromptInteiro(benchmark::State& estado) {
  auto& a = ambiente();
  const auto arquivo = qel::motor::motor_caminho_prefixo(*a.m);
  for (auto _ : estado) {
    estado.PauseTiming();
    std::error_code ec;
    fs::remove(arquivo, ec);
    estado.ResumeTiming();
    benchmark::DoNotOptimize(qel::motor::motor_entender(*a.m, "site da receita"));
  }
}

// Keeps each benchmark's mean real time per iteration, in seconds, for the ratio printed at the end.
class Relator final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      const double s = r.real_accumulated_time / static_cast<double>(r.iterations);
      if (r.benchmark_name().starts_with("BM_ComPrefixoGuardado")) g_guardado = s;
      if (r.benchmark_name().starts_with("BM_PromptInteiro")) g_inteiro = s;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_ComPrefixoGuardado)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_PromptInteiro)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Relator relator;
  benchmark::RunSpecifiedBenchmarks(&relator);
  if (g_guardado > 0 && g_inteiro > 0) {
    std::printf("prompt inteiro / prefixo guardado: %.2fx (%.1f ms contra %.1f ms)\n", g_inteiro / g_guardado,
                g_inteiro * 1e3, g_guardado * 1e3);
  }
  benchmark::Shutdown();
  return 0;
}
