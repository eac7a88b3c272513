// A site that floods the host with messages, in the real application: the whole start-up (run()) with the real shell
// page on the real back end, a normal site tab and one or more hostile ones opened by the shell page itself
// (abrirSite), all from a local server. Each hostile page posts N messages per second for S seconds, a mix of every
// kind the shell page listens for (scroll, targets, clicks, translation batches, text, language, draft, call,
// painted, answers to requests never made), all of them at once. The main page runs a command round trip (aba_url on the normal tab) every 20 ms for S
// seconds of calm, through the flood and for S seconds of calm after it. Prints the round trip's p50/p99/maximum in
// each stretch, how long a call posted to the application's main loop waited during the flood, the memory (PSS) of
// the application's process and of the internal pages' web processes (calm, peak, after), each process's share of
// a CPU during the flood, and what the drop lines of the log counted. Needs a display (run under xvfb-run with
// WEBKIT_DISABLE_DMABUF_RENDERER=1); measure the release build. QEL_BENCH_DETALHES=1 lists the slow round trips,
// the hostile tabs' visibility and when the flood starts.
//   inundacao_gtk_bench [POR_SEGUNDO [SEGUNDOS [BYTES [TIPOS [ABAS [quieta|dorme]]]]]]
// (default 10000 10 60, every kind and one hostile tab; TIPOS is a comma-separated list of the page's kinds, such as
// "nada"; ABAS the number of hostile tabs). Three tabs of the longest messages:
//   inundacao_gtk_bench 100 10 262000 texto,trad,lingua 3
// With "dorme" the shell page puts the first hostile tab to sleep (its own command, as a tab out of sight goes to
// sleep) kDormirApos into the flood, while the normal tab posts a small message every kQuietaIntervalo: the figures
// then add the gaps between those messages' arrivals at the host (from the test log), in the flood and around the
// sleep; "quieta" is the same without the sleep, its control. Three tabs of the longest messages, one of them put
// to sleep:
//   inundacao_gtk_bench 100 10 262000 texto,trad,lingua 3 dorme
// With QEL_BENCH_CPUS_SITES (a list as taskset takes it, "0-12") the hostile tabs' web processes run on those CPUs
// instead of the bench's: pinned to one CPU, the application and its pages would share it with the pages that flood
// it, and the figures would tell how that CPU is shared out, not how the application holds.
#include "base/log.hpp"
#include "comum/arvore_processos.hpp"
#include "comum/gtk_bench.hpp"
#include "inicio/run.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"
#include "../tests/falsos/servidor_local.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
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

constexpr const char* kNormal = R"HTML(<!doctype html><meta charset=utf-8><title>Normal</title>
<h1>Uma página comum</h1><p>Texto, um <a href="/x">link</a> e um botão <button>ok</button>.</p>)HTML";

// The flood: the page says it holds a draft, so the shell page never puts it to sleep (a tab in the background sleeps
// after 15 s), and window.__inundar(porSegundo, segundos, bytes, nomes) posts at that rate, from a 1 ms timer, catching up
// on what is due, the kinds named in turn ("nada" is a text without any of the prefixes, which the host reads
// and drops); the title says how many went when it ends.
constexpr const char* kInundar = R"HTML(<!doctype html><meta charset=utf-8><title>Inundação</title><p>inunda</p>
<script>
window.__inundar = (porSegundo, segundos, bytes, nomes) => {
  // As a hostile page would: a draft never sent keeps the shell page from putting the tab to sleep.
  window.chrome.webview.postMessage('qel-rascunho:1');
  const recheio = 'x'.repeat(Math.max(0, bytes - 40));
  const todos = {
    rolagem: (i) => 'qel-rolagem:' + (i % 2 ? 'desce' : 'sobe') + ':' + i,
    alvos: (i) => 'qel-alvos:mao:[{"t":"' + recheio + '","x":1,"y":1,"l":0,"tp":0,"w":4,"h":4}]',
    clique: (i) => 'qel-clique',
    trad: (i) => 'qel-trad:s' + i + ':[[1,"' + recheio + '",0]]',
    texto: (i) => 'qel-texto:{"titulo":"t","url":"u","texto":"' + recheio + '"}',
    lingua: (i) => 'qel-lingua:s' + i + ':{"lang":"en","texto":"' + recheio + '"}',
    rascunho: (i) => 'qel-rascunho:' + (i % 2),
    chamada: (i) => 'qel-chamada:' + (i % 2),
    pintou: (i) => 'qel-pintou',
    senhas: (i) => 'qel-alvos:s' + i + ':[]',
    nada: (i) => 'nada:' + recheio,
  };
  const tipos = nomes.map((n) => todos[n]);
  const post = window.chrome.webview.postMessage;
  if (segundos === 0) { tipos.forEach((t, i) => post(t(i))); document.title = 'aquecida'; return; }
  const t0 = performance.now();
  let enviadas = 0;
  const passo = () => {
    const agora = performance.now();
    const fim = agora - t0 >= segundos * 1000;
    const devidas = Math.min(porSegundo * segundos, Math.floor((agora - t0) * porSegundo / 1000));
    while (enviadas < devidas) { post(tipos[enviadas % tipos.length](enviadas)); enviadas++; }
    if (fim) { document.title = 'fim:' + enviadas; return; }
    setTimeout(passo, 1);
  };
  passo();
};
</script>)HTML";

// The variant with a sleeping flooder: when the first hostile tab goes to sleep, and how often the quiet tab posts.
constexpr auto kDormirApos = std::chrono::seconds(3);
constexpr int kQuietaIntervaloMs = 20;

// The arrivals at the host of the quiet tab's messages, and of the sleep, in the test log's milliseconds.
struct Chegadas {
    std::vector<long long> quieta;
    std::vector<long long> enviadas;  // when the page posted each (its own clock, milliseconds since 1970)
    std::optional<long long> dormiu;
};

Chegadas ler_chegadas(const fs::path& log, const std::string& quieta, const std::string& dorminhoca) {
    Chegadas c;
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) {
        const auto ms = l.find(" ms  ");
        if (ms == std::string::npos) continue;
        const long long t = std::atoll(l.c_str());
        const std::string resto = l.substr(ms + 5);
        const std::string marca = quieta + " mensagem: qel-teste:quieta:";
        if (resto.rfind(marca, 0) == 0) {
            c.quieta.push_back(t);
            const auto dois = resto.find(':', marca.size());
            c.enviadas.push_back(dois == std::string::npos ? 0 : std::atoll(resto.c_str() + dois + 1));
        }
        if (resto == dorminhoca + " dormir: dormiu") c.dormiu = t;
    }
    return c;
}

using qel::bench::arvore;
using qel::bench::Cpu;
using qel::bench::cpu_de;
using qel::bench::processos_web;
using qel::bench::pss_mib;

// A CPU list as taskset takes it ("0-12", "1,3,5-7"); empty when it cannot be read.
std::optional<cpu_set_t> cpus_de(const std::string& lista) {
    cpu_set_t c;
    CPU_ZERO(&c);
    std::istringstream in(lista);
    bool alguma = false;
    for (std::string parte; std::getline(in, parte, ',');) {
        const auto traco = parte.find('-');
        try {
            const int de = std::stoi(parte.substr(0, traco));
            const int ate = traco == std::string::npos ? de : std::stoi(parte.substr(traco + 1));
            for (int i = de; i <= ate && i < CPU_SETSIZE; ++i) CPU_SET(i, &c), alguma = true;
        } catch (...) {
            return std::nullopt;
        }
    }
    if (!alguma) return std::nullopt;
    return c;
}

// Moves every thread of the processes to the CPUs.
void mover_para(const std::set<int>& pids, const cpu_set_t& cpus) {
    for (int pid : pids) {
        std::error_code ec;
        for (const auto& t : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec))
            ::sched_setaffinity(std::atoi(t.path().filename().c_str()), sizeof cpus, &cpus);
    }
}

// The CPU time of every process of the tree, and of this process's main thread (the application's main loop).
std::map<int, Cpu> cpu_arvore() {
    std::map<int, Cpu> r;
    for (int pid : arvore(getpid()))
        if (auto c = cpu_de(fs::path("/proc") / std::to_string(pid) / "stat")) r[pid] = *c;
    if (auto c = cpu_de(fs::path("/proc/self/task") / std::to_string(getpid()) / "stat")) r[0] = Cpu{"linha principal do app", c->segundos};
    return r;
}

struct Figuras {
    double p50 = 0, p99 = 0, maximo = 0;
    std::size_t n = 0, acima_de_50 = 0;
};

Figuras figuras(std::vector<double> v) {
    Figuras f;
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    const auto em = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))]; };
    f.p50 = em(0.50), f.p99 = em(0.99), f.maximo = v.back(), f.n = v.size();
    f.acima_de_50 = static_cast<std::size_t>(std::count_if(v.begin(), v.end(), [](double x) { return x > 50; }));
    return f;
}

template <class F>
auto no_principal(F fn) {
    return qel::bench::no_principal(*g_plat, std::move(fn));
}

std::string titulo(const std::string& rotulo) { return qel::bench::titulo(*g_plat, rotulo); }

std::optional<std::string> esperar_titulo(const std::string& rotulo, const std::string& prefixo, std::chrono::seconds limite) {
    return qel::bench::esperar_titulo(*g_plat, rotulo, prefixo, limite, 50ms);
}

std::optional<std::string> rotulo_de(const std::string& url, std::chrono::seconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < prazo) {
        auto r = no_principal([&]() -> std::optional<std::string> {
            for (const auto& l : g_plat->webviews().rotulos())
                if (g_plat->webviews().url(l) == url) return l;
            return std::nullopt;
        });
        if (r) return r;
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// Round trips from the main page for `ms`, one every 20 ms. The page keeps the figures and hands them back in its
// title, a slice at a time: the engine cuts a title at 1,000 characters.
std::vector<double> idas_e_voltas(const std::string& rotulo_normal, int ms, int rodada) {
    const std::string marca = "medida" + std::to_string(rodada) + ":";
    no_principal([&] {
        return g_plat->webviews().executar(
            "main", "(async () => { const r = []; const fim = performance.now() + " + std::to_string(ms) +
                        "; while (performance.now() < fim) { const t = performance.now();"
                        " try { await window.__qel.invoke('aba_url', {label: '" + rotulo_normal + "'}); } catch (e) {}"
                        " r.push(Math.round((performance.now() - t) * 100) / 100); await new Promise((ok) => setTimeout(ok, 20)); }"
                        " window.__medidas = r; document.title = '" + marca + "' + r.length; })();");
    });
    auto t = esperar_titulo("main", marca, std::chrono::seconds(ms / 1000 + 60));
    std::vector<double> v;
    if (!t) return v;
    const std::size_t n = std::stoul(t->substr(marca.size()));
    constexpr std::size_t kFatia = 100;
    for (std::size_t de = 0; de < n; de += kFatia) {
        const std::string parte = marca + std::to_string(de) + ":";
        no_principal([&] {
            return g_plat->webviews().executar("main", "document.title = '" + parte + "' + JSON.stringify(window.__medidas.slice(" +
                                                           std::to_string(de) + ", " + std::to_string(de + kFatia) + "))");
        });
        auto f = esperar_titulo("main", parte, std::chrono::seconds(10));
        const auto j = f ? nlohmann::json::parse(f->substr(parte.size()), nullptr, false) : nlohmann::json();
        if (!j.is_array()) {
            std::fprintf(stderr, "medidas ilegíveis: %.200s\n", f ? f->c_str() : "(sem título)");
            return {};
        }
        for (const auto& x : j)
            if (x.is_number()) v.push_back(x.get<double>());
    }
    return v;
}

void imprimir(const char* fase, const Figuras& f) {
    std::printf("  %-8s %4zu idas e voltas: p50 %6.2f ms, p99 %6.2f ms, máximo %7.2f ms, %zu acima de 50 ms\n", fase, f.n, f.p50,
                f.p99, f.maximo, f.acima_de_50);
}

}  // namespace

int main(int argc, char** argv) {
    const int por_segundo = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int segundos = argc > 2 ? std::atoi(argv[2]) : 10;
    const int bytes = argc > 3 ? std::atoi(argv[3]) : 60;
    const std::string tipos = argc > 4 ? argv[4] : "rolagem,alvos,clique,trad,texto,lingua,rascunho,chamada,pintou,senhas";
    const int n_abas = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
    const std::string variante = argc > 6 ? argv[6] : "";
    const bool dorme = variante == "dorme";
    const bool quieta = dorme || variante == "quieta";
    // A profile, a runtime folder and a test environment of its own: nothing reaches an outside service.
    const fs::path raiz = fs::temp_directory_path() / ("qel-inundacao-" + std::to_string(getpid()));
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
    // The variant reads the arrivals from the test log (one given in QEL_TESTE_LOG stays, to be read afterwards).
    const char* log_dado = std::getenv("QEL_TESTE_LOG");
    const fs::path teste_log = log_dado ? fs::path(log_dado) : raiz / "teste.log";
    if (quieta && !log_dado) ::setenv("QEL_TESTE_LOG", teste_log.c_str(), 1);

    qel::falsos::ServidorLocal servidor;
    servidor.rotas.Get("/normal.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kNormal, "text/html; charset=utf-8"); });
    servidor.rotas.Get("/inundar.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kInundar, "text/html; charset=utf-8"); });
    if (!servidor.iniciar()) return 1;
    const std::string url_normal = servidor.url("/normal.html");
    // Each hostile tab at an address of its own (every tab has a web process of its own anyway).
    std::vector<std::string> urls_inundar;
    for (int i = 0; i < n_abas; ++i) urls_inundar.push_back(servidor.url("/inundar.html?aba=" + std::to_string(i + 1)));

    // What the application's drop lines counted.
    std::mutex trava_log;
    std::uint64_t descartadas = 0;
    std::size_t linhas_descarte = 0;
    base::log_capturar([&](std::string_view l) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(l.size()), l.data());
        if (l.find("mensagens do site descartadas") != std::string_view::npos) {
            std::lock_guard t(trava_log);
            ++linhas_descarte;
            const auto dois = l.find(": ");
            if (dois != std::string_view::npos) descartadas += std::strtoull(std::string(l.substr(dois + 2)).c_str(), nullptr, 10);
        }
    });

    int codigo = 0;
    std::thread roteiro([&] {
        const auto falhar = [&](const char* texto) {
            std::fprintf(stderr, "%s\n", texto);
            codigo = 1;
            if (g_plat) g_plat->app().sair(1);
        };
        while (!g_criada) std::this_thread::sleep_for(10ms);
        // The shell page is up once its own function exists.
        const auto prazo = std::chrono::steady_clock::now() + 90s;
        bool pronta = false;
        while (!pronta && std::chrono::steady_clock::now() < prazo) {
            no_principal([&] {
                return g_plat->webviews().existe("main") &&
                       g_plat->webviews().executar("main", "document.title = 'pronta:' + (typeof abrirSite)");
            });
            std::this_thread::sleep_for(200ms);
            pronta = titulo("main") == "pronta:function";
        }
        if (!pronta) return falhar("a página principal não ficou pronta");
        const auto internas = processos_web();
        no_principal([&] { return g_plat->webviews().executar("main", "abrirSite('" + url_normal + "')"); });
        const auto normal = rotulo_de(url_normal, 30s);
        if (!normal || !esperar_titulo(*normal, "Normal", 30s)) return falhar("a aba normal não abriu");
        // In the variant the normal tab posts through the flood: it says it holds a draft, as a page being written
        // in does, so the shell page never puts it to sleep in the background.
        if (quieta)
            no_principal([&] { return g_plat->webviews().executar(*normal, "window.chrome.webview.postMessage('qel-rascunho:1')"); });
        const auto antes_das_hostis = processos_web();
        std::vector<std::string> inundar;
        for (const auto& u : urls_inundar) {
            no_principal([&] { return g_plat->webviews().executar("main", "abrirSite('" + u + "')"); });
            const auto r = rotulo_de(u, 30s);
            if (!r || !esperar_titulo(*r, "Inundação", 30s)) return falhar("a aba que inunda não abriu");
            inundar.push_back(*r);
        }
        // One message of each kind first, and the tabs' own start-up work, settle: what a kind costs once (the first
        // click sound opens the audio output) is not the flood's.
        for (const auto& r : inundar) {
            no_principal([&] {
                return g_plat->webviews().executar(r, "window.__inundar(1, 0, " + std::to_string(bytes) + ", '" + tipos + "'.split(','))");
            });
            if (!esperar_titulo(r, "aquecida", 30s)) return falhar("a aba que inunda não aqueceu");
        }
        // QEL_BENCH_QUIETA_VISIVEL=1: the quiet tab is the one on screen (the engine throttles the timers of a page
        // out of sight, so a hidden quiet page itself may post late).
        if (quieta && std::getenv("QEL_BENCH_QUIETA_VISIVEL"))
            no_principal([&] { return g_plat->webviews().executar("main", "mostrarAba('" + *normal + "')"); });
        if (const char* lista = std::getenv("QEL_BENCH_CPUS_SITES")) {
            const auto cpus = cpus_de(lista);
            if (!cpus) return falhar("QEL_BENCH_CPUS_SITES ilegível");
            std::set<int> hostis;
            for (int pid : processos_web())
                if (!antes_das_hostis.contains(pid)) hostis.insert(pid);
            mover_para(hostis, *cpus);
            std::fprintf(stderr, "%zu processos web das abas que inundam nas CPUs %s\n", hostis.size(), lista);
        }
        std::this_thread::sleep_for(5s);
        if (std::getenv("QEL_BENCH_DETALHES")) {
            for (const auto& r : inundar) {
                no_principal([&] { return g_plat->webviews().executar(r, "document.title = 'visibilidade:' + document.visibilityState"); });
                const auto v = esperar_titulo(r, "visibilidade:", 10s);
                std::fprintf(stderr, "%s: %s\n", r.c_str(), v ? v->c_str() : "?");
            }
        }

        // A calm stretch as long as the flood first: its round trips, and how much memory moves without a flood.
        const double antes_do_calmo = pss_mib(getpid()), internas_antes_do_calmo = pss_mib(internas);
        const auto calmo = figuras(idas_e_voltas(*normal, segundos * 1000, 1));
        const double antes = pss_mib(getpid()), internas_antes = pss_mib(internas);
        // The flood, with the round trips beside it and the memory sampled.
        std::atomic<bool> medindo{true};
        double pico = antes, internas_pico = internas_antes;
        std::thread amostras([&] {
            // The sampler reads the application's own memory map, which costs as much CPU as a busy thread: it
            // runs beside the hostile tabs' processes, not on the application's CPUs.
            if (const char* lista = std::getenv("QEL_BENCH_CPUS_SITES"))
                if (const auto cpus = cpus_de(lista)) ::sched_setaffinity(0, sizeof *cpus, &*cpus);
            while (medindo) {
                pico = std::max(pico, pss_mib(getpid()));
                internas_pico = std::max(internas_pico, pss_mib(internas));
                std::this_thread::sleep_for(250ms);
            }
        });
        const auto cpu_antes = cpu_arvore();
        const auto t_inicio = std::chrono::steady_clock::now();
        if (std::getenv("QEL_BENCH_DETALHES")) std::fprintf(stderr, "a inundação começa (processo %d)\n", getpid());
        // Every hostile tab starts in the same turn of the main loop (and the quiet tab's messages with them).
        no_principal([&] {
            for (const auto& r : inundar)
                (void)g_plat->webviews().executar(r, "window.__inundar(" + std::to_string(por_segundo) + ", " + std::to_string(segundos) +
                                                         ", " + std::to_string(bytes) + ", '" + tipos + "'.split(','))");
            if (quieta)
                (void)g_plat->webviews().executar(
                    *normal, "(() => { let n = 0; const fim = performance.now() + " + std::to_string(segundos * 1000 + 2000) +
                                 "; const passo = () => { window.chrome.webview.postMessage('qel-teste:quieta:' + n++ + ':' + Date.now());"
                                 " if (performance.now() < fim) setTimeout(passo, " + std::to_string(kQuietaIntervaloMs) + "); }; passo(); })()");
            return true;
        });
        // As the shell page does with a tab out of sight (48-dormir.js), the first hostile tab is put to sleep.
        std::thread dormir([&] {
            if (!dorme) return;
            std::this_thread::sleep_for(kDormirApos);
            no_principal([&] {
                return g_plat->webviews().executar(
                    "main", "(() => { const a = abaPorId('" + inundar.front() + "'); a.rascunho = false; a.dormindo = true;"
                            " invocar('aba_dormir', { rotulo: a.id, dormir: true }); })()");
            });
        });
        // Beside the page's round trips, how long a call posted to the main loop waits to run.
        std::vector<double> esperas_laco;
        std::thread laco([&] {
            const auto ate = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
            while (std::chrono::steady_clock::now() < ate) {
                const auto t = std::chrono::steady_clock::now();
                no_principal([] { return 0; });
                esperas_laco.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count());
                std::this_thread::sleep_for(20ms);
            }
        });
        const auto medidas_durante = idas_e_voltas(*normal, segundos * 1000, 2);
        laco.join();
        dormir.join();
        const auto laco_durante = figuras(esperas_laco);
        if (std::getenv("QEL_BENCH_DETALHES")) {
            for (std::size_t i = 0; i < medidas_durante.size(); ++i)
                if (medidas_durante[i] > 20) std::fprintf(stderr, "durante[%zu] = %.2f ms\n", i, medidas_durante[i]);
        }
        const auto durante = figuras(medidas_durante);
        std::string enviadas;
        for (const auto& r : inundar) {
            if (dorme && r == inundar.front()) {  // asleep: its page is gone with its process
                enviadas += (enviadas.empty() ? "" : " + ") + std::string("(dormiu)");
                continue;
            }
            const auto fim = esperar_titulo(r, "fim:", 60s);
            enviadas += (enviadas.empty() ? "" : " + ") + (fim ? fim->substr(4) : std::string("?"));
            if (!fim) std::fprintf(stderr, "%s não terminou; título: %s\n", r.c_str(), titulo(r).c_str());
        }
        const auto cpu_depois = cpu_arvore();
        const double duracao = std::chrono::duration<double>(std::chrono::steady_clock::now() - t_inicio).count();
        std::this_thread::sleep_for(5s);
        medindo = false;
        amostras.join();
        const double depois = pss_mib(getpid()), internas_depois = pss_mib(internas);
        // The calm after it, as long as the flood, and the memory once more at its end.
        const auto apos = figuras(idas_e_voltas(*normal, segundos * 1000, 3));
        const double depois_fim = pss_mib(getpid()), internas_depois_fim = pss_mib(internas);
        const int s_fim = static_cast<int>(std::chrono::duration<double>(std::chrono::steady_clock::now() - t_inicio).count() - duracao);

        std::printf("Inundação de %d mensagens/s por %d s em %d aba%s (%d bytes cada, %s enviadas; %s), ao lado de uma aba normal:\n",
                    por_segundo, segundos, n_abas, n_abas > 1 ? "s" : "", bytes, enviadas.c_str(), tipos.c_str());
        imprimir("antes", calmo);
        imprimir("durante", durante);
        imprimir("depois", apos);
        std::printf("  laço principal do app durante a inundação, espera de uma chamada postada: p50 %.2f ms, p99 %.2f ms, máximo "
                    "%.2f ms, %zu acima de 50 ms\n",
                    laco_durante.p50, laco_durante.p99, laco_durante.maximo, laco_durante.acima_de_50);
        std::printf("  memória do processo do app (PSS): %.1f MiB no início do trecho calmo, %.1f MiB antes (%+.1f no trecho calmo), "
                    "pico %.1f MiB, 5 s depois %.1f MiB (%+.1f), %d s depois %.1f MiB (%+.1f)\n",
                    antes_do_calmo, antes, antes - antes_do_calmo, pico, depois, depois - antes, s_fim, depois_fim, depois_fim - antes);
        std::printf("  processos web das páginas internas (%zu, PSS): %.1f MiB no início do trecho calmo, %.1f MiB antes (%+.1f), "
                    "pico %.1f MiB, 5 s depois %.1f MiB (%+.1f), %d s depois %.1f MiB (%+.1f)\n",
                    internas.size(), internas_antes_do_calmo, internas_antes, internas_antes - internas_antes_do_calmo, internas_pico,
                    internas_depois, internas_depois - internas_antes, s_fim, internas_depois_fim, internas_depois_fim - internas_antes);
        // Per process, the share of one CPU it used during the flood: the busiest first.
        std::vector<std::pair<double, std::string>> uso;
        for (const auto& [pid, c] : cpu_depois) {
            const auto a = cpu_antes.find(pid);
            const double antes_s = a == cpu_antes.end() ? 0 : a->second.segundos;
            const std::string nome = pid == 0              ? c.nome
                                     : pid == getpid()       ? "app (todas as threads)"
                                     : internas.contains(pid) ? "páginas internas"
                                                              : c.nome + " " + std::to_string(pid);
            uso.emplace_back(100 * (c.segundos - antes_s) / duracao, nome);
        }
        std::sort(uso.rbegin(), uso.rend());
        std::printf("  CPU durante a inundação (%% de um núcleo):");
        for (std::size_t i = 0; i < uso.size() && i < 6; ++i) std::printf("%s %s %.0f%%", i ? "," : "", uso[i].second.c_str(), uso[i].first);
        std::printf("\n");
        {
            std::lock_guard t(trava_log);
            std::printf("  descartadas pelo limite: %llu mensagens, em %zu linhas do log\n", static_cast<unsigned long long>(descartadas),
                        linhas_descarte);
        }
        if (quieta) {
            const auto c = ler_chegadas(teste_log, *normal, inundar.front());
            std::vector<double> intervalos;
            double pior = 0;
            long long pior_em = 0;
            for (std::size_t i = 1; i < c.quieta.size(); ++i) {
                const double d = static_cast<double>(c.quieta[i] - c.quieta[i - 1]);
                intervalos.push_back(d);
                if (d > pior) pior = d, pior_em = c.quieta[i - 1];
            }
            const auto f = figuras(intervalos);
            // The same gaps as the page posted them: a hole here is the page's, not the way to the host.
            double pior_envio = 0;
            for (std::size_t i = 1; i < c.enviadas.size(); ++i)
                pior_envio = std::max(pior_envio, static_cast<double>(c.enviadas[i] - c.enviadas[i - 1]));
            const auto acima = std::count_if(intervalos.begin(), intervalos.end(), [](double d) { return d > 250; });
            std::printf("  aba quieta (uma mensagem a cada %d ms): %zu chegadas, intervalo p50 %.0f ms, p99 %.0f ms, pior %.0f ms "
                        "(começando %+lld ms depois de a aba dormir), %td acima de 250 ms; pior intervalo no envio da página %.0f ms\n",
                        kQuietaIntervaloMs, c.quieta.size(), f.p50, f.p99, pior, c.dormiu ? pior_em - *c.dormiu : 0LL, acima, pior_envio);
            if (dorme && !c.dormiu) std::printf("  a aba que inunda não dormiu\n");
        }
        std::fflush(stdout);
        g_plat->app().sair(0);
    });
    // The bench's own arguments are not the application's.
    const int r = qel::run(1, argv, &criar);
    roteiro.join();
    base::log_capturar(nullptr);
    std::error_code ec;
    fs::remove_all(raiz, ec);
    return r ? r : codigo;
}
