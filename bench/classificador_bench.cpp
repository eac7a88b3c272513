// The sentence classifier: tokenizer throughput (tokens per second on Portuguese texts), embedding latency on the
// tiny test model with the real ONNX Runtime, and a model-file download with its digest over loopback (MB/s),
// next to `curl -o` plus `sha256sum` on the same bytes.
//
// The texts are the system's Brazilian word list taken 8 words at a time, the first 20,000 texts;
// bench/classificador_ref.mjs tokenizes the same texts with the JavaScript tokenizer library and times the same
// model on onnxruntime-node, for comparison. The download size is QEL_BENCH_MB (default 1024) megabytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/falsos/servidor_local.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "base/sha256.hpp"
#include "classificador/baixar.hpp"
#include "classificador/classificador.hpp"
#include "classificador/tokenizador.hpp"
#include "plataforma/falsa/falsa.hpp"

// Times three kinds of work and gives the last one a reference made of outside tools. The
// tokenizer runs over texts cut from the word list, and the embedding runs on a classifier
// assembled in a temporary folder. The two download benchmarks share one loopback server, built on
// first use, which repeats a 1 MiB block and knows the digest of the whole. Download size, digest
// and throughput all derive from megas() and bloco(), so these must give the same answers
// throughout a run.
extern char** environ;

namespace {

namespace fs = std::filesystem;
const fs::path kModelo = QEL_MODELO_CLASSIFICADOR;

// A text is stored only when its eighth word arrives, so a shorter group at the end is dropped: 20
// words give two texts and the last four are lost. Blank lines do not count as words. Reaching
// 20,000 texts takes 160,000 words.
const std::vector<std::string>& textos() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> r;
    std::ifstream f("/usr/share/dict/brazilian");
    std::string linha, atual;
    int n = 0;
    while (r.size() < 20000 && std::getline(f, linha)) {
      if (linha.empty()) continue;
      if (!atual.empty()) atual += ' ';
      atual += linha;
      if (++n == 8) {
        r.push_back(atual);
        atual.clear();
        n = 0;
      }
    }
    return r;
  }();
  return v;
}

void BM_Tokenizar(benchmark::State& estado) {
  auto tok = qel::classificador::Tokenizador::ler_arquivo(kModelo / "tokenizer.json");
  if (!tok) {
    estado.SkipWithError(tok.error().c_str());
    return;
  }
  // Summed over every iteration, because a kIsRate counter is divided by the elapsed time of the
  // whole run rather than of one pass.
  std::int64_t tokens = 0;
  for (auto _ : estado) {
    for (const auto& t : textos()) {
      auto c = tok->codificar(t, 1u << 20);
      tokens += static_cast<std::int64_t>(c->ids.size());
    }
  }
  estado.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tokenizar)->Unit(benchmark::kMillisecond);

void BM_Embedding(benchmark::State& estado) {
  plataforma::falsa::PlataformaFalsa plat;
  const auto exe = fs::read_symlink("/proc/self/exe");
  plat.ajustar([&](auto& s) { s.executavel = exe.string(); });
  base::RelogioFalso relogio;
  // The process id in the name keeps two simultaneous runs out of each other's folder.
  const auto dados = fs::temp_directory_path() / ("qel-bench-classif-" + std::to_string(::getpid()));
  fs::create_directories(dados / "classificador");
  for (const auto& a : qel::classificador::kArquivosClassificador) {
    fs::copy_file(kModelo / a.local, dados / "classificador" / a.local, fs::copy_options::overwrite_existing);
    // The entry carries the real size of the copied file, while the other two fields are dummies.
    // Files and entries are both in place before the classifier is created below.
    base::arquivos_modelos_testes::definir(a.configuracao, {"/x", fs::file_size(kModelo / a.local), "x"});
  }
  auto c = qel::classificador::classificador_novo(dados, exe.parent_path(), plat.sistema(), relogio);
  if (!qel::classificador::classificador_carregar(*c)) {
    estado.SkipWithError("o classificador não carregou");
    return;
  }
  for (auto _ : estado) benchmark::DoNotOptimize(qel::classificador::classificador_embedding(*c, "o que é uma maçã? receita de bolo de cenoura"));
  fs::remove_all(dados);
}
BENCHMARK(BM_Embedding)->Unit(benchmark::kMicrosecond);

// An unset variable gives 1024. The unit is one bloco(), so these megabytes are 1,048,576 bytes
// each.
std::size_t megas() {
  const char* v = std::getenv("QEL_BENCH_MB");
  return v ? std::strtoul(v, nullptr, 10) : 1024;
}

// The bytes the fake hub serves: a fixed 1 MiB block, repeated.
const std::string& bloco() {
  static const std::string b = [] {
    std::string s(1u << 20, '\0');
    // On 64-bit size_t the product does not wrap, and the cast keeps bits 13 to 20 of it: index 1
    // gives 187 and index 2 gives 119. The content is the same in every run.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
    return s;
  }();
  return b;
}

struct Hub {
  qel::falsos::ServidorLocal s;
  std::string sha;
  Hub() {
    base::Sha256 h;
    // Feeding the block once per megabyte yields the digest of the full download without ever
    // holding it in memory.
    for (std::size_t i = 0; i < megas(); ++i) h.atualizar(bloco());
    sha = base::hex_minusculo(h.finalizar());
    s.rotas.Get("/arquivo", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(megas() * bloco().size(), "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // Each call sends from the offset to the end of its block. At
                                 // offset 1,572,864 the position inside the block is 524,288, so
                                 // the remaining 524,288 bytes go out and the next call starts on
                                 // a block boundary. The total is a whole number of blocks, so the
                                 // last write ends exactly there.
                                 const std::size_t dentro = offset % bloco().size();
                                 return sink.write(bloco().data() + dentro, bloco().size() - dentro);
                               });
    });
    s.iniciar();
  }
};

Hub& hub() {
  static Hub h;
  return h;
}

void BM_BaixarComDigest(benchmark::State& estado) {
  base::Runtime runtime;
  base::RelogioReal relogio(runtime);
  const auto destino = fs::temp_directory_path() / ("qel-bench-baixar-" + std::to_string(::getpid()) + ".bin");
  for (auto _ : estado) {
    auto r = qel::classificador::modelo_baixar(hub().s.url("/arquivo"), destino, hub().sha, megas() * bloco().size(),
                                               qel::classificador::OpcoesDownload{&relogio});
    if (!r) estado.SkipWithError(r.error().c_str());
  }
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations() * megas() * bloco().size()));
  fs::remove(destino);
}
BENCHMARK(BM_BaixarComDigest)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Returns the program's exit code, or -1 when it could not be started or was ended by a signal.
// The vector is taken by value because posix_spawnp wants mutable char pointers, which stay valid
// while argv is untouched.
int rodar(std::vector<std::string> argv) {
  std::vector<char*> a;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);  // the digest's line is not the bench's
  const int r = posix_spawnp(&pid, a[0], &acoes, nullptr, a.data(), environ);
  posix_spawn_file_actions_destroy(&acoes);
  if (r != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void BM_CurlESha256sum(benchmark::State& estado) {
  const auto destino = fs::temp_directory_path() / ("qel-bench-curl-" + std::to_string(::getpid()) + ".bin");
  for (auto _ : estado) {
    // The short circuit runs sha256sum only after curl has exited with 0.
    if (rodar({"curl", "-s", "-o", destino.string(), hub().s.url("/arquivo")}) != 0 ||
        rodar({"sha256sum", destino.string()}) != 0) {
      estado.SkipWithError("curl ou sha256sum falhou");
    }
  }
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations() * megas() * bloco().size()));
  fs::remove(destino);
}
// The work happens in child processes, which this thread's CPU time would miss, hence the wall
// clock.
BENCHMARK(BM_CurlESha256sum)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
