// The popular-domain list at the stored list's full size (100,001 generated lines): the first parse, the first
// lookup (which builds the position map), and lookups once both exist, for a listed host and an unlisted one.
#include "lib/sites_populares.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string texto_gerado() {
    std::string t = "qel.example\r\n";
    for (int i = 0; i < 100000; ++i) t += (i % 3000 == 0 ? "www.site" : "site") + std::to_string(i) + ".com.br\r\n";
    return t;
}

void BM_PrimeiraLista(benchmark::State& state) {
    const std::string texto = texto_gerado();
    for (auto _ : state) {
        qel::ListaPopular lista(texto);
        benchmark::DoNotOptimize(lista.lista().size());
    }
}
BENCHMARK(BM_PrimeiraLista)->Unit(benchmark::kMillisecond);

void BM_PrimeiraPosicao(benchmark::State& state) {
    const std::string texto = texto_gerado();
    for (auto _ : state) {
        qel::ListaPopular lista(texto);
        benchmark::DoNotOptimize(lista.posicao("site5.com.br"));
    }
}
BENCHMARK(BM_PrimeiraPosicao)->Unit(benchmark::kMillisecond);

void BM_Posicao(benchmark::State& state) {
    const qel::ListaPopular lista(texto_gerado());
    const char* host = state.range(0) ? " WWW.Site77777.com.BR" : "nao-listado.example";
    benchmark::DoNotOptimize(lista.posicao(host));
    for (auto _ : state) benchmark::DoNotOptimize(lista.posicao(host));
}
BENCHMARK(BM_Posicao)->Arg(1)->Arg(0);

}  // namespace
BENCHMARK_MAIN();
