// The history's synchronous commands over a full store (20,000 items), each beside the floor of the same work
// done plainly: listing with a filter beside a byte-substring scan of the raw titles and addresses (no case
// folding), the visited test for 500 addresses beside a hash set of the raw addresses; and the 20,000-item save
// (text, write, sync, rename) and one recording at the cap.
#include "base/relogio.hpp"
#include "historico/arquivo.hpp"
#include "historico/historico.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>
#include <unordered_set>

namespace {

using namespace qel::historico;

std::vector<Item> itens_de_exemplo() {
    static const char* kTitulos[] = {"Notícias do dia", "Receita de bolo de cenoura", "Previsão do tempo em São Paulo", "Vídeo: gol de placa",
                                     "Documentação da API", "Ação e reação — Física", "Loja Oficial", "Mapa do metrô"};
    std::vector<Item> v;
    for (std::uint64_t i = 1; i <= kMaxItens; ++i) {
        if (i % 10 == 0) {
            v.push_back({i, "busca", "como fazer " + std::to_string(i), "", 1'700'000'000'000 + static_cast<std::int64_t>(i)});
        } else {
            v.push_back({i, "site", "https://www.site" + std::to_string(i % 3000) + ".com.br/pagina/" + std::to_string(i) + "?ref=inicio",
                         std::string(kTitulos[i % 8]) + " " + std::to_string(i), 1'700'000'000'000 + static_cast<std::int64_t>(i)});
        }
    }
    return v;
}

// `mkdtemp` writes the final name over the X's in the buffer it is given, so the template has to
// be a writable string. The folder and its contents go when the object does.
struct Pasta {
    std::filesystem::path caminho;
    Pasta() {
        std::string m = (std::filesystem::temp_directory_path() / "qel-bench-historico-XXXXXX").string();
        caminho = ::mkdtemp(m.data());
    }
    ~Pasta() { std::filesystem::remove_all(caminho); }
};

// Member order matters: the folder and the clock are declared before the history, so they are
// built before it and destroyed after it. `itens` keeps the raw list that the floor benchmarks
// scan.
struct Cheio {
    Pasta pasta;
    base::RelogioFalso relogio;
    Historico h{relogio, [] {}};
    std::vector<Item> itens = itens_de_exemplo();
    Cheio() {
        (void)arquivo_gravar(pasta.caminho, arquivo_escrever(itens));
        h.carregar(pasta.caminho);
        // Set later than the newest item, whose time is 1,700,000,020,000, so new recordings come
        // after everything loaded.
        relogio.definir_unix_ms(1'800'000'000'000);
    }
};
// One store shared by all the benchmarks here. What one of them changes, the next ones see.
Cheio& cheio() {
    static Cheio c;
    return c;
}

// A filter found in a handful of items, so the walk goes through the whole list.
constexpr std::string_view kFiltro = "SITE2999.";

// The filter fits the addresses of items 2999, 5999, 8999, 11999, 14999 and 17999, so `achados`
// should read 6 when case is ignored.
void BM_historico_listar_filtro(benchmark::State& estado) {
    auto& c = cheio();
    std::size_t n = 0;
    for (auto _ : estado) {
        auto r = c.h.listar(kFiltro, kLimitePadrao);
        n = r.size();
        benchmark::DoNotOptimize(r);
    }
    estado.counters["achados"] = static_cast<double>(n);
    estado.SetItemsProcessed(estado.iterations() * static_cast<std::int64_t>(kMaxItens));
}
BENCHMARK(BM_historico_listar_filtro)->Unit(benchmark::kMicrosecond);

void BM_piso_listar_bytes(benchmark::State& estado) {
    auto& c = cheio();
    const std::string agulha = "site2999.";  // already lower case: no folding at all
    for (auto _ : estado) {
        std::vector<Item> r;
        // Walks from the newest item back and stops at the limit; with so few matches it reaches
        // the oldest.
        for (auto it = c.itens.rbegin(); it != c.itens.rend() && r.size() < kLimitePadrao; ++it)
            if (it->titulo.find(agulha) != std::string::npos || it->url.find(agulha) != std::string::npos) r.push_back(*it);
        benchmark::DoNotOptimize(r);
    }
    estado.SetItemsProcessed(estado.iterations() * static_cast<std::int64_t>(kMaxItens));
}
BENCHMARK(BM_piso_listar_bytes)->Unit(benchmark::kMicrosecond);

std::vector<std::string> enderecos_de_pagina() {
    std::vector<std::string> v;
    for (int i = 0; i < 500; ++i)
        v.push_back(i % 2 ? "https://site" + std::to_string(i * 7 % 3000) + ".com.br/pagina/" + std::to_string(i * 7) + "#topo"
                          : "https://outro" + std::to_string(i) + ".org/");
    return v;
}

void BM_historico_visitados_500(benchmark::State& estado) {
    auto& c = cheio();
    const auto urls = enderecos_de_pagina();
    for (auto _ : estado) benchmark::DoNotOptimize(c.h.visitados(urls));
    estado.SetItemsProcessed(estado.iterations() * 500);
}
BENCHMARK(BM_historico_visitados_500)->Unit(benchmark::kMicrosecond);

void BM_piso_visitados_bytes(benchmark::State& estado) {
    auto& c = cheio();
    const auto urls = enderecos_de_pagina();
    for (auto _ : estado) {
        // The set holds views into `c.itens`, which must not change while it lives. It is rebuilt
        // in every iteration, so the time includes building it. Compared byte by byte, none of the
        // 500 addresses matches, and `r` stays empty.
        std::unordered_set<std::string_view> vistos;
        vistos.reserve(c.itens.size());
        for (const auto& it : c.itens)
            if (it.tipo == "site") vistos.insert(it.url);
        std::vector<std::string> r;
        for (const auto& u : urls)
            if (vistos.contains(u)) r.push_back(u);
        benchmark::DoNotOptimize(r);
    }
    estado.SetItemsProcessed(estado.iterations() * 500);
}
BENCHMARK(BM_piso_visitados_bytes)->Unit(benchmark::kMicrosecond);

void BM_historico_salvar_20000(benchmark::State& estado) {
    auto& c = cheio();
    for (auto _ : estado) c.h.salvar();
    // The text is made once more to get its size, after the loop and so outside the timing.
    estado.SetBytesProcessed(estado.iterations() * static_cast<std::int64_t>(arquivo_escrever(c.itens).size()));
}
BENCHMARK(BM_historico_salvar_20000)->Unit(benchmark::kMillisecond);

void BM_historico_texto_20000(benchmark::State& estado) {
    auto& c = cheio();
    // Only the text step of the save; set against the benchmark above, it shows how much of the
    // time goes to the disk.
    for (auto _ : estado) benchmark::DoNotOptimize(arquivo_escrever(c.itens));
}
BENCHMARK(BM_historico_texto_20000)->Unit(benchmark::kMillisecond);

// This one alters the shared store and clock, so it is registered last, after those that need the
// original 20,000 items.
void BM_historico_registrar_cheio(benchmark::State& estado) {
    auto& c = cheio();
    std::uint64_t i = 0;
    for (auto _ : estado) {
        // Moves the clock an hour on, so each recording within a run has a new time as well as a
        // new address.
        c.relogio.avancar(std::chrono::hours(1));
        c.h.registrar("site", "https://nova.example/" + std::to_string(++i), "");
    }
}
BENCHMARK(BM_historico_registrar_cheio)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
