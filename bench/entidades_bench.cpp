// The character-reference decoder of page text on the worst input a kept page can be: nothing but "&", up to
// 5 MiB, where every "&" starts a reference that is never closed. Beside it, the same sizes of ordinary text
// with a reference every few words. Bytes per second stay flat as the size grows when the decoder is linear;
// the complexity lines at the end fit the time to a line through the sizes, and their RMS says how well.
#include <benchmark/benchmark.h>

#include <string>

#include "crawler/pagina.hpp"

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

void BM_SoEComercial(benchmark::State& estado) {
    const std::string texto(static_cast<std::size_t>(estado.range(0)), '&');
    for (auto _ : estado) benchmark::DoNotOptimize(qel::crawler::crawler_decodificar_entidades(texto));
    estado.SetBytesProcessed(estado.iterations() * estado.range(0));
    estado.SetComplexityN(estado.range(0));
}
BENCHMARK(BM_SoEComercial)->Arg(kMiB / 4)->Arg(kMiB)->Arg(2 * kMiB)->Arg(5 * kMiB)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_TextoComReferencias(benchmark::State& estado) {
    std::string texto;
    while (texto.size() < static_cast<std::size_t>(estado.range(0))) texto += "Preço &amp; prazo, sem &quot;juros&quot; &#233; ";
    texto.resize(static_cast<std::size_t>(estado.range(0)));
    for (auto _ : estado) benchmark::DoNotOptimize(qel::crawler::crawler_decodificar_entidades(texto));
    estado.SetBytesProcessed(estado.iterations() * estado.range(0));
    estado.SetComplexityN(estado.range(0));
}
BENCHMARK(BM_TextoComReferencias)->Arg(kMiB)->Arg(5 * kMiB)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
