// Office files through the office bridge, in the real application: the whole start-up (run()) on the real back end
// with three files of 1, 10 and 50 MiB named on the command line, each opened by the shell page in an office tab
// (they are no packages, so the editor only says so). In one office tab the page's own bridge client reads each
// file (lerDaPonte: the `ler` request, then the raw bytes from the transfer's address into one buffer) and saves it
// back (gravarNaPonte: the SHA-256 over the bytes, the `gravar` request, the pieces, the host's write, sync and
// rename), RODADAS times each; the figures are the page's own clock around each call. Beside each call the memory
// (PSS) of the application's process and of the web process that does the work (the one whose memory moved most)
// is sampled every 20 ms: the bench prints the median MB/s and the peak of each. Needs a display (run under
// xvfb-run with WEBKIT_DISABLE_DMABUF_RENDERER=1); measure the release build, pinned to one CPU.
//   office_ponte_gtk_bench [RODADAS]      (default 3)
#include "comum/arvore_processos.hpp"
#include "comum/gtk_bench.hpp"
#include "inicio/run.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

plataforma::Plataforma* g_plat = nullptr;
std::atomic<bool> g_criada{false};

std::unique_ptr<plataforma::Plataforma> criar(int& argc, char**& argv) {
    auto p = plataforma::gtk::criar(argc, argv);
    g_plat = p.get();
    g_criada = true;
    return p;
}

template <class F>
auto no_principal(F fn) {
    return qel::bench::no_principal(*g_plat, std::move(fn));
}

std::string titulo(const std::string& rotulo) { return qel::bench::titulo(*g_plat, rotulo); }

std::optional<std::string> esperar_titulo(const std::string& rotulo, const std::string& prefixo, std::chrono::seconds limite) {
    return qel::bench::esperar_titulo(*g_plat, rotulo, prefixo, limite, 10ms);
}

// The web processes under this one.
std::set<int> processos_web() {
    std::set<int> r;
    for (int pid : qel::bench::arvore(getpid())) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string nome;
        if (std::getline(in, nome) && nome.starts_with("WebKitWebProces")) r.insert(pid);
    }
    return r;
}

// A JavaScript string literal for a path.
std::string literal_js(const std::string& s) {
    std::string r = "'";
    for (const char c : s) {
        if (c == '\'' || c == '\\') r += '\\';
        r += c;
    }
    return r + "'";
}

struct Medida {
    double ms = 0;
    double app_antes = 0, app_pico = 0;
    double web_antes = 0, web_pico = 0;
};

// Runs one call of the page's bridge client (`chamada`, an expression of `m`, the bridge module, and `c`, the
// path) in the tab, with the memory sampled beside it.
std::optional<Medida> medir(const std::string& rotulo, const std::string& chamada, const std::string& caminho, int vez) {
    const auto web = processos_web();
    std::map<int, double> antes, pico;
    for (int pid : web) antes[pid] = pico[pid] = qel::bench::pss_mib(pid);
    Medida m;
    m.app_antes = m.app_pico = qel::bench::pss_mib(getpid());
    std::atomic<bool> medindo{true};
    std::thread amostras([&] {
        while (medindo) {
            m.app_pico = std::max(m.app_pico, qel::bench::pss_mib(getpid()));
            for (int pid : web) pico[pid] = std::max(pico[pid], qel::bench::pss_mib(pid));
            std::this_thread::sleep_for(20ms);
        }
    });
    const std::string marca = "feito" + std::to_string(vez) + ":";
    no_principal([&] {
        return g_plat->webviews().executar(
            rotulo, "(async () => { const m = await import('./ponte.js'); const c = " + literal_js(caminho) +
                        "; const t0 = performance.now(); " + chamada + "; document.title = '" + marca +
                        "' + (performance.now() - t0); })().catch((e) => { document.title = 'erro:' + e.message; })");
    });
    std::optional<std::string> t;
    const auto prazo = std::chrono::steady_clock::now() + 300s;
    while (!t && std::chrono::steady_clock::now() < prazo) {
        const auto agora = titulo(rotulo);
        if (agora.starts_with(marca) || agora.starts_with("erro:")) t = agora;
        else std::this_thread::sleep_for(5ms);
    }
    medindo = false;
    amostras.join();
    if (!t || !t->starts_with(marca)) {
        std::fprintf(stderr, "a chamada falhou: %s\n", t ? t->c_str() : "(sem resposta)");
        return std::nullopt;
    }
    m.ms = std::atof(t->c_str() + marca.size());
    // The web process that did the work is the one whose memory moved most.
    double maior = -1;
    for (int pid : web) {
        if (pico[pid] - antes[pid] > maior) {
            maior = pico[pid] - antes[pid];
            m.web_antes = antes[pid];
            m.web_pico = pico[pid];
        }
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path raiz = fs::temp_directory_path() / ("qel-office-ponte-" + std::to_string(getpid()));
    for (const char* nome : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME", "docs"}) {
        fs::create_directories(raiz / nome);
        fs::permissions(raiz / nome, fs::perms::owner_all, fs::perm_options::replace);
        if (std::string_view(nome) != "docs") ::setenv(nome, (raiz / nome).c_str(), 1);
    }
    std::ofstream(raiz / "enderecos.json") << R"({"*": "http://127.0.0.1:9"})" << '\n';
    std::ofstream(raiz / "sementes.txt");
    ::setenv("QEL_TESTE_ENDERECOS", (raiz / "enderecos.json").c_str(), 1);
    ::setenv("QEL_TESTE_SEMENTES", (raiz / "sementes.txt").c_str(), 1);
    ::setenv("QEL_SEM_RADAR", "1", 1);
    ::setenv("QEL_SEM_CLASSIFICADOR", "1", 1);

    const std::vector<int> megas = {1, 10, 50};
    std::vector<std::string> caminhos;
    std::mt19937_64 aleatorio(7);
    for (int mb : megas) {
        const fs::path p = raiz / "docs" / ("arquivo de " + std::to_string(mb) + " MB.pptx");
        std::string bytes(static_cast<std::size_t>(mb) * 1024 * 1024, '\0');
        for (auto& b : bytes) b = static_cast<char>(aleatorio());
        std::ofstream(p, std::ios::binary) << bytes;
        caminhos.push_back(fs::canonical(p).string());
    }

    int codigo = 0;
    std::thread roteiro([&] {
        const auto falhar = [&](const char* texto) {
            std::fprintf(stderr, "%s\n", texto);
            codigo = 1;
            if (g_plat) g_plat->app().sair(1);
        };
        while (!g_criada) std::this_thread::sleep_for(10ms);
        // The office tabs open a few seconds after start, one per file; the last one opened is the one in view (the
        // others are hidden, and a hidden page is throttled) and does the work, once every tab has read its own file.
        // A tab's label carries its creation time, so the last one opened is the greatest.
        std::optional<std::string> aba;
        const auto prazo = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < prazo) {
            std::this_thread::sleep_for(200ms);
            const auto abas = no_principal([&] {
                std::vector<std::string> r;
                for (const auto& rotulo : g_plat->webviews().rotulos())
                    if (g_plat->webviews().url(rotulo).value_or("").starts_with("qel://app/office/") &&
                        g_plat->webviews().titulo(rotulo).value_or("").ends_with("Qel Office"))
                        r.push_back(rotulo);
                return r;
            });
            if (abas.size() == caminhos.size()) {
                aba = *std::max_element(abas.begin(), abas.end());
                break;
            }
        }
        if (!aba) {
            no_principal([&] {
                for (const auto& r : g_plat->webviews().rotulos())
                    std::fprintf(stderr, "  %s %s \"%s\"\n", r.c_str(), g_plat->webviews().url(r).value_or("?").c_str(),
                                 g_plat->webviews().titulo(r).value_or("?").c_str());
                return 0;
            });
            return falhar("as abas do office não abriram");
        }
        std::this_thread::sleep_for(10s);
        no_principal([&] { return g_plat->webviews().executar(*aba, "document.title = 'pronta'"); });
        if (!esperar_titulo(*aba, "pronta", 30s)) return falhar("a aba do office não roda scripts");

        std::printf("Arquivos pela ponte do office (release; %d rodadas; mediana do tempo, pico de memória PSS):\n", rodadas);
        for (std::size_t i = 0; i < megas.size(); ++i) {
            for (const std::string op : {"ler", "gravar"}) {
                const std::string chamada = op == "ler" ? "window.__bytes = (await m.lerDaPonte(c)).bytes"
                                                        : "await m.gravarNaPonte(c, window.__bytes)";
                std::vector<double> ms;
                Medida pior;
                for (int r = 0; r < rodadas; ++r) {
                    const auto m = medir(*aba, chamada, caminhos[i], static_cast<int>(i * 100 + r * 2 + (op == "gravar")));
                    if (!m) return falhar("medição incompleta");
                    ms.push_back(m->ms);
                    if (m->app_pico - m->app_antes >= pior.app_pico - pior.app_antes) {
                        pior.app_antes = m->app_antes;
                        pior.app_pico = m->app_pico;
                    }
                    if (m->web_pico - m->web_antes >= pior.web_pico - pior.web_antes) {
                        pior.web_antes = m->web_antes;
                        pior.web_pico = m->web_pico;
                    }
                }
                const double mediana = qel::bench::mediana(ms);
                std::printf("  %-6s %2d MB: %7.1f ms, %6.1f MB/s; app %6.1f → pico %6.1f MiB (%+.1f); processo web %6.1f → pico %6.1f MiB (%+.1f)\n",
                            op.c_str(), megas[i], mediana, megas[i] * 1000.0 / mediana, pior.app_antes, pior.app_pico,
                            pior.app_pico - pior.app_antes, pior.web_antes, pior.web_pico, pior.web_pico - pior.web_antes);
                std::fflush(stdout);
            }
            no_principal([&] { return g_plat->webviews().executar(*aba, "window.__bytes = null"); });
        }
        g_plat->app().sair(0);
    });
    std::vector<char*> args = {argv[0]};
    for (auto& c : caminhos) args.push_back(c.data());
    args.push_back(nullptr);
    const int r = qel::run(static_cast<int>(caminhos.size() + 1), args.data(), &criar);
    roteiro.join();
    std::error_code ec;
    fs::remove_all(raiz, ec);
    return r ? r : codigo;
}
