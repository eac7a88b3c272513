// sites_por_nome over a popular list of 100,001 entries (the stored list's size), which the shell calls while the
// user types, next to a bare loop that only compares each entry's base name with the joined name: the scoring
// should stay within 1.5 times of that loop.
#include "abrir_site/sites_por_nome.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const qel::ListaPopular& lista() {
    static const qel::ListaPopular l([] {
        std::string t = "qel.example\r\n";
        for (int i = 0; i < 100000; ++i) t += "site" + std::to_string(i) + (i % 7 ? ".com\r\n" : ".com.br\r\n");
        return t;
    }());
    return l;
}

void BM_SitesPorNome(benchmark::State& state) {
    const auto& l = lista().lista();
    for (auto _ : state) benchmark::DoNotOptimize(qel::abrir_site::sites_por_nome(l, "mercado livre", 5));
}
BENCHMARK(BM_SitesPorNome)->Unit(benchmark::kMicrosecond);

// What the walk cannot avoid: one comparison per entry.
void BM_LacoNu(benchmark::State& state) {
    const auto& l = lista().lista();
    const std::string junto = "mercadolivre";
    for (auto _ : state) {
        std::size_t iguais = 0;
        for (const auto& e : l) iguais += e.nome == junto;
        benchmark::DoNotOptimize(iguais);
    }
}
BENCHMARK(BM_LacoNu)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
