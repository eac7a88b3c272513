// Command dispatch on the in-memory back end: a sync call end to end (name match, argument read, body, JSON
// answer) and the name match alone.
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/despachar.hpp"
#include "lib/despacho/nomes.hpp"
#include "lib/despacho/tabela.hpp"
#include "plataforma/falsa/falsa.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace qel;
using namespace qel::despacho;

void BM_NomeComando(benchmark::State& state) {
    const std::string_view nomes[] = {"aba_dormir", "indexador_crawlear_por_termo", "nao_existe_aqui", "teste_marca"};
    std::size_t i = 0;
    // The mask works as a remainder because the array holds four names, a power of two; a fifth
    // name would not be looked up unless the mask changed with it.
    for (auto _ : state) benchmark::DoNotOptimize(comando_indice(nomes[i++ & 3]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NomeComando);

void BM_ChamadaSincrona(benchmark::State& state) {
    plataforma::falsa::PlataformaFalsa plat;
    base::Runtime runtime{base::Runtime::Opcoes{1, 1}};
    base::RelogioFalso relogio;
    Aplicacao app{plat, runtime, relogio, {}, {}};
    Tabela tabela;
    // The body's result depends on both arguments: here the label has 23 characters and `true`
    // adds 1, which makes 24.
    tabela.registrar("aba_dormir", [](Aplicacao&, std::string r, bool d) { return r.size() + d; }, p_app, arg<std::string>("rotulo"),
                     arg<bool>("dormir"));
    // The handler holds `app` and `tabela` by reference, so both must be alive whenever `plat`
    // takes a call; the loop below makes its calls while they are in scope.
    plat.app().definir_despachante([&](plataforma::Chamada& c) { return comando_despachar(app, tabela, c); });
    for (auto _ : state) {
        auto r = plat.chamar("aba_dormir", R"({"rotulo":"site-1734000000000-ab12","dormir":true})");
        benchmark::DoNotOptimize(r.chegou());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChamadaSincrona);

}  // namespace

BENCHMARK_MAIN();
