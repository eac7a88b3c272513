// Reading one JSON object of many distinct keys (the shape of a large index part or an outside service's map of
// ids): json_ler beside the library's own ordered parse, which finds each key by a scan of the keys before it, and
// beside its unordered parse (a tree map: n log n), the floor for a tree that knows its keys. The library's ordered
// parse is measured only up to 20,000 keys: at 160,000 it takes tens of seconds.
#include "base/json.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// {"chave-0000000":0,"chave-0000001":1,...}: 160,000 keys make 3.7 MB.
std::string objeto(std::int64_t n) {
    std::string s = "{";
    char chave[32];
    for (std::int64_t i = 0; i < n; ++i) {
        if (i) s += ',';
        std::snprintf(chave, sizeof chave, "\"chave-%07lld\":", static_cast<long long>(i));
        s += chave;
        s += std::to_string(i);
    }
    return s + "}";
}

void BM_JsonLer(benchmark::State& state) {
    const std::string texto = objeto(state.range(0));
    for (auto _ : state) {
        auto r = base::json_ler(texto);
        if (!r || r->size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("leitura errada");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(texto.size()));
    state.counters["chaves"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_JsonLer)->Arg(10'000)->Arg(20'000)->Arg(80'000)->Arg(160'000)->Unit(benchmark::kMillisecond);

void BM_BibliotecaOrdenado(benchmark::State& state) {
    const std::string texto = objeto(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(texto));
    state.counters["chaves"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BibliotecaOrdenado)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_BibliotecaSemOrdem(benchmark::State& state) {
    const std::string texto = objeto(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(texto));
    state.counters["chaves"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BibliotecaSemOrdem)->Arg(10'000)->Arg(20'000)->Arg(80'000)->Arg(160'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
