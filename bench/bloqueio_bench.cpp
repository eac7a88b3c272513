// The block list: one request's decision (host, same-site rule, label walk) over the hash set and over the mapped
// file the web processes search, next to a bare hash-set lookup of the host; and the list build (hosts text to
// set) in MB/s, at the size of a refreshed list (about 75,000 lines).
#include "bloqueio/conjunto_mapeado.hpp"
#include "bloqueio/decidir.hpp"
#include "bloqueio/hosts.hpp"
#include "bloqueio/lista.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qel::bloqueio;

const std::string& texto_hosts() {
    static const std::string t = [] {
        std::string s = "# lista gerada\n127.0.0.1 localhost\n";
        for (int i = 0; i < 75000; ++i) s += "0.0.0.0 ads" + std::to_string(i) + ".tracker" + std::to_string(i % 97) + ".example\r\n";
        return s;
    }();
    return t;
}

const Conjunto& conjunto() {
    static const Conjunto c = [] {
        Conjunto x;
        bloqueio_ler_hosts(texto_hosts(), x);
        return x;
    }();
    return c;
}

const std::string& arquivo() {
    static const std::string a = conjunto_arquivo(conjunto());
    return a;
}

const char* kUrls[] = {"https://cdn.static.pagina.example/app.js?v=3", "https://ads4242.tracker75.example/pixel.gif",
                       "https://a.b.c.d.ads7.tracker7.example/x"};

void BM_DecisaoConjunto(benchmark::State& state) {
    const auto& c = conjunto();
    const char* url = kUrls[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(bloqueio_bloqueado(url, "www.pagina.example", [&c](std::string_view d) { return c.find(d) != c.end(); }));
}
BENCHMARK(BM_DecisaoConjunto)->Arg(0)->Arg(1)->Arg(2);

void BM_DecisaoMapeada(benchmark::State& state) {
    const auto m = ConjuntoMapeado::abrir(arquivo());
    const char* url = kUrls[state.range(0)];
    for (auto _ : state) benchmark::DoNotOptimize(bloqueio_bloqueado(url, "www.pagina.example", [&m](std::string_view d) { return m->contem(d); }));
}
BENCHMARK(BM_DecisaoMapeada)->Arg(0)->Arg(1)->Arg(2);

// The floor: the host already cut out, one lookup.
void BM_SoBuscaNoConjunto(benchmark::State& state) {
    const auto& c = conjunto();
    const std::string host = "ads4242.tracker75.example";
    for (auto _ : state) benchmark::DoNotOptimize(c.find(std::string_view(host)) != c.end());
}
BENCHMARK(BM_SoBuscaNoConjunto);

void BM_MontarLista(benchmark::State& state) {
    const auto& t = texto_hosts();
    for (auto _ : state) {
        Conjunto c;
        bloqueio_ler_hosts(t, c);
        benchmark::DoNotOptimize(c.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(t.size()));
}
BENCHMARK(BM_MontarLista)->Unit(benchmark::kMillisecond);

// What each replacement of the set costs before the web processes see it: the sorted mapped file.
void BM_ArquivoMapeado(benchmark::State& state) {
    const auto& c = conjunto();
    for (auto _ : state) benchmark::DoNotOptimize(conjunto_arquivo(c).size());
}
BENCHMARK(BM_ArquivoMapeado)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
