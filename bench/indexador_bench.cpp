// The local index: one page added and committed (what every crawled page costs, its folder sized first for the
// cap), and indexador_buscar's search over 2,000 pages with one and with three query words, the reader reloaded
// once before the searches.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/texto.hpp"
#include "fendra/src/schema/value.hpp"
#include "indexador/buscar.hpp"
#include "indexador/estado.hpp"
#include "indexador/paginas.hpp"

namespace {

using namespace qel::indexador;

// The position of each word matters: texto_da_pagina picks words by index, and BM_Buscar titles
// page n with word n % 8.
const char* const kPalavras[] = {"jardim", "plantas", "fotossintese", "clorofila", "receita", "bolo", "cidade", "praia"};

// Declare it before the index that lives in it: destruction runs in reverse, so the index goes
// first and the folder is removed after.
struct Pasta {
    std::filesystem::path caminho;
    Pasta() {
        // mkdtemp writes the final name over the X's in place, hence a mutable string.
        std::string modelo = (std::filesystem::temp_directory_path() / "qel-bench-indexador-XXXXXX").string();
        caminho = ::mkdtemp(modelo.data());
    }
    ~Pasta() { std::filesystem::remove_all(caminho); }
};

// Word j goes in when (n + j) % 3 == 0, so each word is in a third of the pages: page 0 gets
// jardim, clorofila and cidade, page 1 only fotossintese and bolo.
std::string texto_da_pagina(int n) {
    std::string t;
    for (int j = 0; j < 8; ++j)
        if ((n + j) % 3 == 0) t += std::string(kPalavras[j]) + " conteúdo da página " + std::to_string(n) + ". ";
    return t;
}

void BM_AdicionarPagina(benchmark::State& state) {
    Pasta pasta;
    auto i = indexador_abrir(pasta.caminho).value();
    int n = 0;
    for (auto _ : state) {
        // A new number each time gives every page its own address.
        ++n;
        auto r = indexador_adicionar_pagina(*i, pasta.caminho, "https://s" + std::to_string(n) + ".exemplo/", "Página " + std::to_string(n),
                                            texto_da_pagina(n), "s.exemplo");
        if (!r || !*r) state.SkipWithError("página recusada");
    }
    state.counters["bytes_pasta"] = static_cast<double>(indexador_tamanho_em_disco(pasta.caminho));
}
// The count is fixed because the index grows with each add; bytes_pasta then always describes 200
// pages.
BENCHMARK(BM_AdicionarPagina)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_Buscar(benchmark::State& state) {
    static Pasta pasta;
    // Static, so the corpus is built once, outside the timed loop, and serves both arguments and
    // any repeated call.
    static std::shared_ptr<Indexador> i = [] {
        auto x = indexador_abrir(pasta.caminho).value();
        // One commit for the whole corpus: the search, not the add, is measured here.
        std::lock_guard t(x->trava_escrita);
        for (int n = 0; n < 2000; ++n) {
            fendra::Document d;
            d.add_text(x->campos.url, "https://s" + std::to_string(n) + ".exemplo");
            d.add_text(x->campos.titulo, std::string(kPalavras[n % 8]) + " " + std::to_string(n));
            d.add_text(x->campos.palavras_chave, base::texto::juntar(indexador_palavras_chave(texto_da_pagina(n), kMaxPalavrasChave), " "));
            // The longest text here is 105 bytes (page 1998), so this cut never shortens one.
            d.add_text(x->campos.resumo, texto_da_pagina(n).substr(0, 200));
            d.add_text(x->campos.dominio, "s" + std::to_string(n % 50) + ".exemplo");
            (void)x->escritor.add_document(std::move(d));
        }
        (void)x->escritor.commit();
        (void)x->leitor.reload();
        return x;
    }();
    // No page text holds all three words: jardim and clorofila fall where n % 3 is 0, plantas
    // where it is 2.
    const std::string termo = state.range(0) == 1 ? "fotossíntese" : "jardim plantas clorofila";
    std::size_t achados = 0;
    for (auto _ : state) {
        auto r = indexador_buscar_no_indice(*i, termo, kLimiteBusca);
        if (!r) state.SkipWithError("busca falhou");
        achados = r->size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["resultados"] = static_cast<double>(achados);
}
BENCHMARK(BM_Buscar)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
