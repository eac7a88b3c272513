// Site messages parsed per second by the strict parser, beside a plain prefix compare over the same messages
// (the floor: one starts_with per kind, no field read).
#include "abas/analisar.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One fixed set of ten messages feeds both benchmarks, and each builds it before its timed loop,
// so string construction is not measured. Both report items as iterations times the number of
// messages, which makes the two rates directly comparable. A message added here changes the mix
// for both sides at once.
std::vector<std::string> mensagens() {
    return {"qel-rolagem:desce:1234", "qel-rolagem:sobe:-5", "qel-clique", "qel-pintou", "qel-rascunho:1",
            "qel-trad:k3j2:[[1,\"Olá\",0],[2,\"mundo\",1]]", "qel-alvos:k3j2:[{\"t\":\"Entrar\",\"x\":10,\"y\":20}]",
            "qel-3d:17:https://fotos.example/a.jpg", "qel-teste:marca", "qel-chamada:0"};
}

void BM_analisar(benchmark::State& estado) {
    const auto ms = mensagens();
    for (auto _ : estado)
        for (const auto& m : ms) benchmark::DoNotOptimize(qel::abas::mensagem_analisar(m));
    estado.SetItemsProcessed(estado.iterations() * static_cast<std::int64_t>(ms.size()));
}
BENCHMARK(BM_analisar);

void BM_prefixo(benchmark::State& estado) {
    constexpr std::array<std::string_view, 11> kPrefixos = {"qel-alvos:", "qel-trad:", "qel-texto:", "qel-lingua:", "qel-rascunho:",
                                                            "qel-chamada:", "qel-rolagem:", "qel-3d:", "qel-office:", "qel-clique",
                                                            "qel-pintou"};
    const auto ms = mensagens();
    for (auto _ : estado)
        for (const auto& m : ms) {
            // Starting at the array size, 11, marks "no kind found". "qel-clique" stops at index
            // 9, while "qel-teste:marca" matches nothing, costs all 11 compares and leaves 11.
            std::size_t achou = kPrefixos.size();
            for (std::size_t i = 0; i < kPrefixos.size(); ++i)
                if (std::string_view(m).starts_with(kPrefixos[i])) {
                    achou = i;
                    break;
                }
            // Without this sink the compiler could drop the whole search, since nothing else reads
            // the index.
            benchmark::DoNotOptimize(achou);
        }
    estado.SetItemsProcessed(estado.iterations() * static_cast<std::int64_t>(ms.size()));
}
BENCHMARK(BM_prefixo);

}  // namespace

BENCHMARK_MAIN();
