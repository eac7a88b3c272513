// A page that changes its own address in a loop, in the real application, for a minute: with no gesture it calls
// history.pushState with 256 KiB addresses until the engine refuses, then changes its fragment to addresses of the
// same length, then loads itself again to start over. The whole start-up (run()) with the real shell page on the
// real back end opens it as a site tab (abrirSite) from a local server. Prints, every ten seconds, the memory (PSS)
// of the application's process (with its malloc heap, in use and held free), of the internal pages' web processes
// (the shell page's among them) and of the site's, and the size of historico.json; then the same for 30 s after
// the tab is closed, and once more after a malloc_trim; then the entries the page left and how long the next start
// takes to load that file (the history store's own load, timed here). Needs a display (run under
// xvfb-run with WEBKIT_DISABLE_DMABUF_RENDERER=1); measure the release build.
//   historico_hostil_gtk_bench [SEGUNDOS]   (default 60)
#include "base/relogio.hpp"
#include "comum/arvore_processos.hpp"
#include "comum/gtk_bench.hpp"
#include "historico/historico.hpp"
#include "inicio/run.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"
#include "../tests/falsos/servidor_local.hpp"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

// As the hostile page did: no gesture, no end. It counts its rounds in its title.
constexpr const char* kEmpurra = R"HTML(<!doctype html><meta charset=utf-8><title>Empurra</title><p>empurra</p>
<script>
const rodada = Number(sessionStorage.getItem('rodada') || 0);
const longo = 'x'.repeat(256 * 1024);
let n = 0;
document.title = 'rodada ' + rodada;
function empurrar() {
  try { history.pushState(null, '', '/empurra.html?r=' + rodada + '&n=' + n + '&' + longo); n++; setTimeout(empurrar, 2); }
  catch (e) { fragmentos(0); }
}
function fragmentos(i) {
  if (i < 100) { try { location.hash = rodada + '-' + i + '-' + longo; } catch (e) {} setTimeout(() => fragmentos(i + 1), 2); return; }
  sessionStorage.setItem('rodada', String(rodada + 1));
  location.href = '/empurra.html';
}
addEventListener('load', () => setTimeout(empurrar, 50));
</script>)HTML";

// This process's malloc heap (every arena and the blocks mapped on their own): what is in use, and what it holds
// free without giving back.
std::string heap() {
    const struct mallinfo2 m = ::mallinfo2();
    char t[96];
    std::snprintf(t, sizeof t, "%.1f MiB em uso, %.1f MiB livres", double(m.uordblks + m.hblkhd) / (1 << 20), double(m.fordblks) / (1 << 20));
    return t;
}

std::uintmax_t tamanho(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

}  // namespace

int main(int argc, char** argv) {
    const int segundos = argc > 1 ? std::max(10, std::atoi(argv[1])) : 60;
    const fs::path raiz = fs::temp_directory_path() / ("qel-historico-hostil-" + std::to_string(getpid()));
    for (const char* nome : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        fs::create_directories(raiz / nome);
        fs::permissions(raiz / nome, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv(nome, (raiz / nome).c_str(), 1);
    }
    std::ofstream(raiz / "enderecos.json") << R"({"*": "http://127.0.0.1:9"})" << '\n';
    std::ofstream(raiz / "sementes.txt");
    ::setenv("QEL_TESTE_ENDERECOS", (raiz / "enderecos.json").c_str(), 1);
    ::setenv("QEL_TESTE_SEMENTES", (raiz / "sementes.txt").c_str(), 1);
    ::setenv("QEL_SEM_RADAR", "1", 1);
    ::setenv("QEL_SEM_CLASSIFICADOR", "1", 1);
    const fs::path historico = raiz / "XDG_DATA_HOME" / QEL_APP_ID / "historico.json";

    qel::falsos::ServidorLocal servidor;
    servidor.rotas.Get("/empurra.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kEmpurra, "text/html; charset=utf-8"); });
    if (!servidor.iniciar()) return 1;
    const std::string url = servidor.url("/empurra.html");

    int codigo = 0;
    std::thread roteiro([&] {
        const auto falhar = [&](const char* texto) {
            std::fprintf(stderr, "%s\n", texto);
            codigo = 1;
            if (g_plat) g_plat->app().sair(1);
        };
        while (!g_criada) std::this_thread::sleep_for(10ms);
        const auto prazo = std::chrono::steady_clock::now() + 90s;
        bool pronta = false;
        while (!pronta && std::chrono::steady_clock::now() < prazo) {
            qel::bench::no_principal(*g_plat, [&] {
                return g_plat->webviews().existe("main") &&
                       g_plat->webviews().executar("main", "document.title = 'pronta:' + (typeof abrirSite)");
            });
            std::this_thread::sleep_for(200ms);
            pronta = qel::bench::titulo(*g_plat, "main") == "pronta:function";
        }
        if (!pronta) return falhar("a página principal não ficou pronta");
        std::this_thread::sleep_for(3s);
        // The internal pages' web processes, the shell page's among them; the site's come after.
        const auto internas = qel::bench::processos_web();
        const auto do_site = [&] {
            auto r = qel::bench::processos_web();
            for (int pid : internas) r.erase(pid);
            return r;
        };
        // How busy the app's main thread was since the line before: where it cannot keep up, what the web process
        // sends it waits in the engine's queue.
        const auto cpu_principal = [] {
            const auto c = qel::bench::cpu_de(fs::path("/proc/self/task") / std::to_string(getpid()) / "stat");
            return c ? c->segundos : 0.0;
        };
        double cpu_antes = cpu_principal();
        auto desde = std::chrono::steady_clock::now();
        const auto linha = [&](const char* quando) {
            const double cpu = cpu_principal();
            const auto agora = std::chrono::steady_clock::now();
            const double ocupada = 100 * (cpu - cpu_antes) / std::chrono::duration<double>(agora - desde).count();
            cpu_antes = cpu;
            desde = agora;
            std::printf("  %s: app %.1f MiB (heap do malloc %s; linha principal %.0f %% ocupada), páginas internas %.1f MiB, "
                        "site %.1f MiB, historico.json %ju bytes\n",
                        quando, qel::bench::pss_mib(getpid()), heap().c_str(), ocupada, qel::bench::pss_mib(internas),
                        qel::bench::pss_mib(do_site()), tamanho(historico));
            std::fflush(stdout);
        };
        const double antes = qel::bench::pss_mib(getpid());
        std::printf("Uma página que muda o próprio endereço sem parar (pushState e fragmentos de 256 KiB), por %d s "
                    "(PSS; %zu processos web das páginas internas):\n",
                    segundos, internas.size());
        linha("antes");
        qel::bench::no_principal(*g_plat, [&] { return g_plat->webviews().executar("main", "abrirSite('" + url + "')"); });
        double pico = antes;
        for (int s = 1; s <= segundos; ++s) {
            std::this_thread::sleep_for(1s);
            pico = std::max(pico, qel::bench::pss_mib(getpid()));
            if (s % 10 == 0) linha((std::to_string(s) + " s").c_str());
        }
        std::printf("  pico do app %.1f MiB (%+.1f sobre o antes)\n", pico, pico - antes);
        // The tab closed as the user would, then what stays.
        qel::bench::no_principal(*g_plat, [&] { return g_plat->webviews().executar("main", "ganchos.fecharAba(ganchos.abaAtiva().id)"); });
        for (int s = 10; s <= 30; s += 10) {
            std::this_thread::sleep_for(10s);
            linha((std::to_string(s) + " s depois de fechada").c_str());
        }
        // What the allocator would give back if asked (the application does not ask; a figure only).
        qel::bench::no_principal(*g_plat, [] { return ::malloc_trim(0); });
        std::this_thread::sleep_for(1s);
        linha("depois de malloc_trim(0)");
        g_plat->app().sair(0);
    });
    const int r = qel::run(1, argv, &criar);
    roteiro.join();
    // What the next start reads.
    {
        base::RelogioFalso relogio;
        qel::historico::Historico h(relogio, [] {});
        const auto t0 = std::chrono::steady_clock::now();
        h.carregar(historico.parent_path());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::size_t da_pagina = 0, maior = 0;
        for (const auto& it : h.itens()) {
            if (it.url.find("/empurra.html") != std::string::npos) ++da_pagina;
            maior = std::max(maior, it.url.size());
        }
        std::printf("  o que ficou: %zu entradas da página (maior endereço %zu bytes); carregar o arquivo leva %.1f ms\n", da_pagina, maior, ms);
    }
    std::error_code ec;
    fs::remove_all(raiz, ec);
    return r ? r : codigo;
}
