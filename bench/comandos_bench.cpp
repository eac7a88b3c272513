// Ranking a page's labels for a spoken phrase. With every embedding in the cache, the ranking of 300 labels
// (cache lookups, folding, the text-evidence rules, the sort) is measured against the floor of the work: the 300
// dot products of the candidate with the label embeddings alone. Target: at most 3 times that floor.
//
// Embeddings are 384 pseudo-random unit vectors (a fixed seed); labels are short Portuguese button texts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "comandos/embeddings.hpp"
#include "comandos/rotulos.hpp"

namespace {

using qel::comandos::Embedding;

constexpr std::size_t kRotulos = 300;
constexpr std::size_t kDim = 384;

Embedding aleatorio(std::mt19937& g) {
  std::normal_distribution<float> d;
  Embedding v(kDim);
  float n = 0;
  for (auto& x : v) {
    x = d(g);
    n += x * x;
  }
  for (auto& x : v) x /= std::sqrt(n);
  return v;
}

struct Pagina {
  std::vector<std::string> rotulos;
  std::vector<std::string> candidatos = {"configurações da conta"};
  std::vector<Embedding> vetores;  // of the labels, in order
  Embedding candidato;
  qel::comandos::CacheEmbeddings cache;

  Pagina() {
    static const char* palavras[] = {"Enviar", "Configurações", "Conta", "Sair", "Início", "Notícias", "Vídeos",
                                     "Mais", "Compartilhar", "Salvar", "Próxima página", "Ajuda", "Perfil", "Buscar"};
    std::mt19937 g(42);
    for (std::size_t i = 0; i < kRotulos; ++i) {
      rotulos.push_back(std::string(palavras[i % 14]) + " " + palavras[(i / 14) % 14] + " " + std::to_string(i));
      vetores.push_back(aleatorio(g));
      cache.inserir(qel::comandos::chave_embedding(rotulos.back()), vetores.back());
    }
    candidato = aleatorio(g);
    cache.inserir(qel::comandos::chave_embedding(candidatos[0]), candidato);
  }
};

Pagina& pagina() {
  static Pagina p;
  return p;
}

void BM_RanquearRotulosCacheados(benchmark::State& state) {
  Pagina& p = pagina();
  // Nothing is ever computed: a miss would be a fault of the bench.
  const qel::comandos::Embeddings e{p.cache, [](std::string_view) -> std::optional<Embedding> { std::abort(); }};
  for (auto _ : state) {
    auto r = qel::comandos::comandos_ranquear_rotulos(e, p.candidatos, p.rotulos);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kRotulos);
}
BENCHMARK(BM_RanquearRotulosCacheados);

void BM_ApenasProdutosInternos(benchmark::State& state) {
  Pagina& p = pagina();
  for (auto _ : state) {
    float melhor = 0;
    for (const auto& v : p.vetores) melhor = std::max(melhor, qel::comandos::similaridade_embeddings(v, p.candidato));
    benchmark::DoNotOptimize(melhor);
  }
  state.SetItemsProcessed(state.iterations() * kRotulos);
}
BENCHMARK(BM_ApenasProdutosInternos);

}  // namespace

BENCHMARK_MAIN();
