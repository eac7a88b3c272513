// downloads_listar over a full list (500 records), through the command table on the in-memory back end: with
// the file-presence check of every record (what the command does, on the main thread), beside the same listing
// without the checks. Half the records point at files that exist, half at files that do not.
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "downloads/arquivo.hpp"
#include "downloads/download_json.hpp"
#include "downloads/downloads.hpp"
#include "downloads/estado.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "plataforma/falsa/falsa.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace qel;

struct Pasta {
    std::filesystem::path caminho;
    Pasta() {
        std::string m = (std::filesystem::temp_directory_path() / "qel-bench-downloads-XXXXXX").string();
        caminho = ::mkdtemp(m.data());
    }
    ~Pasta() { std::filesystem::remove_all(caminho); }
};

struct Cheio {
    Pasta pasta;
    plataforma::falsa::PlataformaFalsa plat;
    base::Runtime runtime{base::Runtime::Opcoes{2, 2}};
    base::RelogioFalso relogio;
    Aplicacao app{plat, runtime, relogio, {}, {"qel"}};
    despacho::Tabela tabela;
    Cheio() {
        aplicacao_ligar(app, tabela);
        std::vector<downloads::Download> lista;
        const auto baixados = pasta.caminho / "Baixados";
        std::filesystem::create_directories(baixados);
        for (std::uint64_t i = downloads::kMaxRegistros; i >= 1; --i) {
            downloads::Download d;
            d.id = i;
            d.url = "https://arquivos.exemplo.com.br/pasta/" + std::to_string(i) + "/relatorio-anual.pdf?origem=pagina";
            d.nome = "relatorio-anual (" + std::to_string(i) + ").pdf";
            d.caminho = (baixados / d.nome).string();
            d.site = "exemplo.com.br";
            d.total = 1'048'576;
            d.recebidos = 1'048'576;
            d.estado = "concluido";
            d.inicio = 1'700'000'000'000 + static_cast<std::int64_t>(i) * 60'000;
            d.fim = d.inicio + 5'000;
            d.mime = "application/pdf";
            if (i % 2 == 0) std::ofstream(d.caminho) << "x";
            lista.push_back(std::move(d));
        }
        std::ofstream(pasta.caminho / "downloads.json") << downloads::arquivo_escrever(lista);
        downloads::downloads_carregar(app, pasta.caminho);
        downloads::estado(app)->salvar_final();
    }
    ~Cheio() { runtime.parar(); }
};
Cheio& cheio() {
    static Cheio c;
    return c;
}

void BM_DownloadsListar(benchmark::State& s) {
    auto& c = cheio();
    for (auto _ : s) {
        auto r = c.plat.chamar("downloads_listar", "{}");
        auto v = c.plat.esperar(r);
        if (!v || v->texto.size() < 1000) s.SkipWithError("sem resposta");
        benchmark::DoNotOptimize(v);
    }
    s.SetItemsProcessed(s.iterations() * static_cast<std::int64_t>(downloads::kMaxRegistros));
}
BENCHMARK(BM_DownloadsListar)->Unit(benchmark::kMicrosecond);

// The command's own work, without the dispatcher: the 500 copies, with or without their presence checks, and
// the JSON answer made of them.
void BM_DownloadsListarCorpo(benchmark::State& s) {
    auto& c = cheio();
    auto est = downloads::estado(c.app);
    const bool verificar = s.range(0) != 0;
    for (auto _ : s) {
        base::Json lista = est->listar(verificar);
        std::string texto = base::json_texto(lista);
        benchmark::DoNotOptimize(texto);
    }
    s.SetLabel(verificar ? "com 500 verificações" : "sem verificar");
    s.SetItemsProcessed(s.iterations() * static_cast<std::int64_t>(downloads::kMaxRegistros));
}
BENCHMARK(BM_DownloadsListarCorpo)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Only the 500 presence checks.
void BM_DownloadsVerificar500(benchmark::State& s) {
    auto& c = cheio();
    const auto lista = downloads::estado(c.app)->listar(false);
    for (auto _ : s) {
        int n = 0;
        for (const auto& d : lista) n += downloads::entrada_existe(d.caminho);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_DownloadsVerificar500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
