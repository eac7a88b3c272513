// What Qel's site scripts cost a page, and what Qel's start costs a page given on the command line, next to a bare
// GTK window holding one WebKitWebView (bench/nua/pagina_nua.cpp), all in one run, in interleaved rounds:
//  1. Click → load end: from an index page, one second after its load, a click on the link to one of three heavy
//     pages (tests/falsos/paginas_pesadas.hpp: a 5 MB table of 35,901 rows, a page of 1 MB of JavaScript building
//     9,000 list items, a page of 200 images), to the new page's load event's end; in the bare window, and in the
//     bare window with every site script Qel gives a tab added the way the platform layer adds them (--qel). Each
//     measure is a fresh process with a fresh profile folder (the engine's caches cold, as on a first visit).
//  2. Prefetch: the same window with Qel's scripts left on the index 4 s (the viewport prefetcher's turn) before
//     the click on the table; how many times the server was asked for the table (1 when the prefetched copy is
//     the one the navigation shows).
//  3. Command-line start: from exec to the first screen pixel of a page given on the command line, for Qel (its
//     own profile, as a user's: cold, then warm on the next start) and for the bare window (the same); also from
//     exec to the page's request reaching the server.
// Prints each figure's median and the median of the per-round ratios. Needs a display: run under
// `xvfb-run -a -s "-screen 0 1600x1000x24"` with WEBKIT_DISABLE_DMABUF_RENDERER=1, pinned (`taskset -c 12`), on the
// release build.
//   paginas_gtk_bench [rodadas] [partida]   (partida: only the start-up half)
//   paginas_gtk_bench servir                (only the fixtures' server, until killed)
//   paginas_gtk_bench scripts PASTA         (Qel's site scripts in PASTA, and pagina_nua's arguments for them)
#include "abas/scripts.hpp"
#include "comum/gtk_bench.hpp"
#include "lib/processo.hpp"
#include "../tests/falsos/paginas_pesadas.hpp"
#include "../tests/falsos/servidor_local.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using qel::bench::mediana;
namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

double ms(Relogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
// The wall clock, as the pages' own clocks give it (performance.timeOrigin): milliseconds since the epoch.
double agora_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The fixtures' server: every path's requests counted and the time of the last one noted.
class Servidor {
public:
    bool iniciar() {
        const auto pagina = [this](const std::string& caminho, const std::string* corpo, const char* tipo) {
            m_s.rotas.Get(caminho, [this, caminho, corpo, tipo](const httplib::Request&, httplib::Response& r) {
                contar(caminho);
                // As many static sites answer: a date and no cache rules.
                r.set_header("Last-Modified", "Mon, 01 Jun 2026 10:00:00 GMT");
                r.set_content(*corpo, tipo);
            });
        };
        pagina("/", &m_indice, "text/html; charset=utf-8");
        pagina("/tabela.html", &m_tabela, "text/html; charset=utf-8");
        pagina("/tabela-outra.css", &m_outra, "text/css");
        pagina("/scripts.html", &m_scripts_html, "text/html; charset=utf-8");
        pagina("/scripts.js", &m_scripts_js, "text/javascript");
        pagina("/imagens.html", &m_imagens_html, "text/html; charset=utf-8");
        pagina("/cor.html", &m_cor, "text/html; charset=utf-8");
        m_s.rotas.Get(R"(/img/(\d+)\.png)", [this](const httplib::Request& q, httplib::Response& r) {
            contar("/img");
            const auto i = static_cast<std::size_t>(std::stoi(q.matches[1].str()));
            if (i >= m_imagens.size()) return void(r.status = 404);
            r.set_header("Last-Modified", "Mon, 01 Jun 2026 10:00:00 GMT");
            r.set_content(m_imagens[i], "image/png");
        });
        m_s.rotas.set_error_handler([this](const httplib::Request& q, httplib::Response&) { contar(q.path); });
        if (!m_s.iniciar()) return false;
        // The table's second sheet comes from this server under another host name: another origin. No request
        // can come before the addresses are handed out.
        m_tabela = qel::falsos::tabela_grande("http://localhost:" + std::to_string(m_s.porta()));
        return true;
    }
    [[nodiscard]] std::string url(const std::string& c) const { return m_s.url(c); }
    [[nodiscard]] int pedidos(const std::string& caminho) {
        std::lock_guard l(m_m);
        return m_contagem[caminho];
    }
    // When the path was last asked for, in milliseconds since the epoch.
    [[nodiscard]] std::optional<double> ultimo(const std::string& caminho) {
        std::lock_guard l(m_m);
        const auto i = m_ultimo.find(caminho);
        return i == m_ultimo.end() ? std::nullopt : std::optional(i->second);
    }
    void zerar() {
        std::lock_guard l(m_m);
        m_contagem.clear();
        m_ultimo.clear();
    }

private:
    void contar(const std::string& caminho) {
        std::lock_guard l(m_m);
        ++m_contagem[caminho];
        m_ultimo[caminho] = agora_ms();
        if (relatar) std::printf("pedido %s %.1f\n", caminho.c_str(), m_ultimo[caminho]), std::fflush(stdout);
    }

public:
    bool relatar = false;  // each request on stdout, with its time (ms since the epoch)

private:

    qel::falsos::ServidorLocal m_s;
    std::mutex m_m;
    std::map<std::string, int> m_contagem;
    std::map<std::string, double> m_ultimo;
    std::string m_indice = qel::falsos::indice_de_paginas();
    std::string m_tabela;
    std::string m_outra = qel::falsos::tabela_outra_css();
    std::string m_scripts_html = qel::falsos::pagina_de_scripts();
    std::string m_scripts_js = qel::falsos::scripts_pesados();
    std::string m_imagens_html = qel::falsos::pagina_de_imagens();
    std::vector<std::string> m_imagens = [] {
        std::vector<std::string> v;
        for (int i = 0; i < qel::falsos::kImagens; ++i) v.push_back(qel::falsos::imagem_png(i));
        return v;
    }();
    // A green that Qel's recolouring leaves alone: a coloured surface over a white page (the page's background
    // itself would take the app's).
    std::string m_cor = "<!doctype html><meta charset=utf-8><title>Cor</title><style>html,body{margin:0;background:#fff}"
                        "div{position:fixed;inset:0;background:#22aa66}</style><body><div>Página da linha de comando</div></body>";
};

struct Processo {
    pid_t pid = -1;
    int saida = -1;  // its stdout, when asked for
};

Processo lancar(const std::vector<std::string>& args, const std::vector<std::string>& amb, bool ler_saida) {
    int canal[2] = {-1, -1};
    if (ler_saida && pipe(canal) != 0) return {};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    if (ler_saida) {
        posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
        posix_spawn_file_actions_addclose(&acoes, canal[0]);
    } else {
        posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& s : amb) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    Processo p;
    if (posix_spawn(&p.pid, args[0].c_str(), &acoes, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&acoes);
    if (ler_saida) {
        close(canal[1]);
        p.saida = canal[0];
    }
    return p;
}

// The processes whose parent is `pid` (the engine's web and network processes of a window).
std::vector<pid_t> filhos(pid_t pid) {
    std::vector<pid_t> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string nome = e.path().filename();
        if (nome.empty() || !std::isdigit(static_cast<unsigned char>(nome[0]))) continue;
        std::ifstream in(e.path() / "stat");
        std::string linha;
        std::getline(in, linha);
        const auto fim = linha.rfind(')');
        if (fim == std::string::npos) continue;
        char estado = 0;
        int pai = 0;
        if (std::sscanf(linha.c_str() + fim + 1, " %c %d", &estado, &pai) == 2 && pai == pid) r.push_back(std::stoi(nome));
    }
    return r;
}

// Ends the program as a person closing it would (SIGTERM; SIGKILL if it is still there 3 s later) and waits until
// its engine processes are gone too: the next start must not share the machine, or the profile's caches, with them.
void encerrar(Processo& p) {
    if (p.saida >= 0) close(p.saida);
    if (p.pid > 0) {
        const auto deles = filhos(p.pid);
        kill(p.pid, SIGTERM);
        int st = 0;
        const auto prazo = Relogio::now() + std::chrono::seconds(3);
        while (waitpid(p.pid, &st, WNOHANG) == 0) {
            if (Relogio::now() > prazo) {
                kill(p.pid, SIGKILL);
                waitpid(p.pid, &st, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const pid_t f : deles) {
            const auto ate = Relogio::now() + std::chrono::seconds(3);
            while (::kill(f, 0) == 0 && Relogio::now() < ate) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(f, SIGKILL);
        }
    }
    p = {};
}

// The current environment with the XDG folders and HOME under `raiz`: each run its own profile and
// single-instance socket, none the user's; nothing of Qel's reaches an outside service.
std::vector<std::string> ambiente(const fs::path& raiz) {
    std::vector<std::string> v;
    for (char** e = environ; *e; ++e) {
        const std::string s(*e);
        if (s.rfind("XDG_", 0) == 0 || s.rfind("HOME=", 0) == 0 || s.rfind("QEL_", 0) == 0) continue;
        v.push_back(s);
    }
    for (const char* nome : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        const fs::path p = raiz / nome;
        fs::create_directories(p);
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
        v.push_back(std::string(nome) + "=" + p.string());
    }
    const fs::path enderecos = raiz / "enderecos.json";
    std::ofstream(enderecos) << R"({"*": "http://127.0.0.1:9"})" << '\n';
    v.push_back("QEL_TESTE_ENDERECOS=" + enderecos.string());
    v.push_back("QEL_SEM_RADAR=1");
    v.push_back("QEL_SEM_CLASSIFICADOR=1");
    // The shell page's start-up crawl walks the popular sites: an empty seed list keeps it on this machine.
    const fs::path sementes = raiz / "sementes.txt";
    std::ofstream(sementes).flush();
    v.push_back("QEL_TESTE_SEMENTES=" + sementes.string());
    return v;
}

// Qel's site scripts as Qel puts them together for a tab (out of lite mode, no test log), written to files for
// pagina_nua, in their order: the arguments that give them.
std::vector<std::string> scripts_da_qel(const fs::path& pasta) {
    fs::create_directories(pasta);
    qel::Processo processo;
    std::vector<std::string> args;
    int n = 0;
    for (const auto& s : qel::abas::scripts_da_aba(processo, false)) {
        const fs::path f = pasta / (std::to_string(n++) + ".js");
        std::ofstream(f, std::ios::binary) << s;
        args.insert(args.end(), {"--script", f.string()});
    }
    args.insert(args.end(), {"--extensao", EXTENSAO});
    return args;
}
std::vector<std::string> g_scripts;

// One click of pagina_nua, from the click: to the new page's request at the server, to its load end, to its
// first contentful paint and to the first task after its load.
struct Clique {
    double pedido = 0, carga = 0, pintura = 0, relato = 0;
};

std::optional<Clique> clique(Servidor& s, const fs::path& raiz, bool qel, const std::string& indice, const std::string& seletor,
                             const std::string& caminho, int espera_ms) {
    fs::remove_all(raiz);
    fs::create_directories(raiz);
    std::vector<std::string> args{PAGINA_NUA};
    if (qel) args.insert(args.end(), g_scripts.begin(), g_scripts.end());
    args.insert(args.end(), {"--perfil", raiz.string(), "--clique", seletor, "--espera", std::to_string(espera_ms), indice});
    auto p = lancar(args, ambiente(raiz / "amb"), true);
    if (p.pid < 0) return std::nullopt;
    std::string lido;
    char buf[256];
    ssize_t n;
    const auto prazo = Relogio::now() + std::chrono::seconds(120);
    while (Relogio::now() < prazo && lido.find("relato ") == std::string::npos && (n = read(p.saida, buf, sizeof buf)) > 0)
        lido.append(buf, static_cast<std::size_t>(n));
    while (Relogio::now() < prazo && !lido.ends_with("\n") && (n = read(p.saida, buf, sizeof buf)) > 0)
        lido.append(buf, static_cast<std::size_t>(n));
    encerrar(p);
    const auto valor = [&](const char* chave) {
        const auto i = lido.find(std::string(chave) + " ");
        return i == std::string::npos ? -1.0 : std::atof(lido.c_str() + i + std::strlen(chave) + 1);
    };
    const double t = valor("clique"), carga = valor("carga"), relato = valor("relato"), pintura = valor("pintura");
    const auto pedido = s.ultimo(caminho);
    if (t <= 0 || carga <= 0 || relato <= 0 || !pedido) return std::nullopt;
    return Clique{*pedido - t, carga - t, pintura > 0 ? pintura - t : -1, relato - t};
}

// The screen pixel at (x, y) as 0xRRGGBB.
std::uint32_t pixel(GdkWindow* raiz, int x, int y) {
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(raiz, x, y, 1, 1);
    if (!pb) return 0;
    const guchar* p = gdk_pixbuf_get_pixels(pb);
    const std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    g_object_unref(pb);
    return v;
}

struct Partida {
    double pintura = 0;  // exec → the page's colour on screen
    double pedido = 0;   // exec → the page's request at the server
};

// Exec → the command-line page's green on screen (looked at every 2 ms at a few points of the screen).
std::optional<Partida> partida(Servidor& s, const std::vector<std::string>& args, const fs::path& amb_raiz) {
    GdkWindow* raiz = gdk_get_default_root_window();
    const int w = gdk_window_get_width(raiz), h = gdk_window_get_height(raiz);
    s.zerar();
    const auto t0 = Relogio::now();
    const double t0_real = agora_ms();
    auto p = lancar(args, ambiente(amb_raiz), false);
    if (p.pid < 0) return std::nullopt;
    std::optional<Partida> r;
    while (Relogio::now() - t0 < std::chrono::seconds(60)) {
        bool verde = false;
        for (const auto& [fx, fy] : {std::pair{0.5, 0.5}, {0.3, 0.6}, {0.6, 0.3}, {0.4, 0.4}})
            if (pixel(raiz, int(w * fx), int(h * fy)) == 0x22aa66) verde = true;
        if (verde) {
            const auto agora = Relogio::now();
            const auto pedido = s.ultimo("/cor.html");
            r = Partida{ms(agora - t0), pedido ? *pedido - t0_real : -1};
            break;
        }
        int st = 0;
        if (waitpid(p.pid, &st, WNOHANG) == p.pid) {
            p.pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    encerrar(p);
    // Nothing of this run may still be on screen when the next one starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return r;
}

void linha(const char* nome, const std::vector<double>& nua, const std::vector<double>& qel) {
    if (nua.empty() || qel.empty()) return;
    std::vector<double> razao;
    for (std::size_t i = 0; i < nua.size() && i < qel.size(); ++i) razao.push_back(qel[i] / nua[i]);
    std::printf("  %-34s nua %8.1f ms   qel %8.1f ms   razão %.2fx (mín %.2fx, máx %.2fx)\n", nome, mediana(nua), mediana(qel),
                mediana(razao), *std::min_element(razao.begin(), razao.end()), *std::max_element(razao.begin(), razao.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // `scripts PASTA`: Qel's site scripts written there for pagina_nua, and the arguments that give them.
    if (argc > 2 && std::string(argv[1]) == "scripts") {
        for (const auto& a : scripts_da_qel(argv[2])) std::printf("%s ", a.c_str());
        std::printf("\n");
        return 0;
    }
    // `servir`: only the fixtures' server, for looking at the pages by hand (or under a profiler) until killed.
    if (argc > 1 && std::string(argv[1]) == "servir") {
        Servidor s;
        s.relatar = true;
        if (!s.iniciar()) return 1;
        std::printf("%s\n", s.url("/").c_str());
        std::fflush(stdout);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    const int rodadas = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const bool so_partida = argc > 2 && std::string(argv[2]) == "partida";
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    Servidor servidor;
    if (!servidor.iniciar()) {
        std::fprintf(stderr, "o servidor local não subiu\n");
        return 1;
    }
    char molde[] = "/tmp/qel-paginas-XXXXXX";
    if (!mkdtemp(molde)) return 1;
    const fs::path tmp = molde;
    g_scripts = scripts_da_qel(tmp / "scripts");
    const std::string indice = servidor.url("/");
    struct Pagina {
        const char* nome;
        const char* seletor;
        const char* caminho;
        std::vector<Clique> nua, qel;
    };
    std::vector<Pagina> paginas{{"tabela de 5 MB (35.901 linhas)", "#ir-tabela", "/tabela.html", {}, {}},
                                {"scripts (1 MB de JS, 9.000 itens)", "#ir-scripts", "/scripts.html", {}, {}},
                                {"200 imagens", "#ir-imagens", "/imagens.html", {}, {}}};
    std::vector<double> p_nua_fria, p_nua_quente, p_qel_fria, p_qel_quente, q_nua_fria, q_nua_quente, q_qel_fria, q_qel_quente,
        p_scripts;
    std::vector<int> antecipadas;
    int falhas = 0;
    for (int r = 0; r <= rodadas; ++r) {
        if (!so_partida) {
            for (auto& pg : paginas) {
                // Which goes first alternates from round to round.
                std::optional<Clique> a, b;
                for (const bool qel : {r % 2 == 0, r % 2 != 0}) {
                    servidor.zerar();
                    (qel ? b : a) = clique(servidor, tmp / "c", qel, indice, pg.seletor, pg.caminho, 1000);
                }
                if (!a || !b) {
                    std::fprintf(stderr, "rodada %d, %s: sem medida (%s)\n", r, pg.nome, !a ? "nua" : "qel");
                    ++falhas;
                    continue;
                }
                if (r == 0) continue;  // warm-up
                pg.nua.push_back(*a), pg.qel.push_back(*b);
            }
            // The viewport prefetcher's turn before the click: is the prefetched copy the one shown?
            servidor.zerar();
            if (clique(servidor, tmp / "c", true, indice, "#ir-tabela", "/tabela.html", 4000) && r > 0)
                antecipadas.push_back(servidor.pedidos("/tabela.html"));
        }
        const std::string cor = servidor.url("/cor.html");
        const fs::path pn = tmp / "pnua", pq = tmp / "pqel", ps = tmp / "pscripts";
        fs::remove_all(pn), fs::remove_all(pq), fs::remove_all(ps);
        const std::vector<std::string> nua{PAGINA_NUA, "--perfil", (pn / "perfil").string(), cor};
        const std::vector<std::string> qel{QEL_EXE, cor};
        // The bare window with Qel's scripts and extension: what of Qel's start is the tab's own.
        std::vector<std::string> scripts{PAGINA_NUA};
        scripts.insert(scripts.end(), g_scripts.begin(), g_scripts.end());
        scripts.insert(scripts.end(), {"--perfil", (ps / "perfil").string(), cor});
        const auto nf = partida(servidor, nua, pn), qf = partida(servidor, qel, pq), sf = partida(servidor, scripts, ps);
        const auto nq = partida(servidor, nua, pn), qq = partida(servidor, qel, pq);
        if (!nf || !qf || !nq || !qq || !sf) {
            std::fprintf(stderr, "rodada %d: a partida não pintou (%s)\n", r, !nf || !nq ? "nua" : "qel");
            ++falhas;
            continue;
        }
        if (r == 0) continue;
        p_nua_fria.push_back(nf->pintura), p_qel_fria.push_back(qf->pintura), p_scripts.push_back(sf->pintura);
        p_nua_quente.push_back(nq->pintura), p_qel_quente.push_back(qq->pintura);
        q_nua_fria.push_back(nf->pedido), q_qel_fria.push_back(qf->pedido);
        q_nua_quente.push_back(nq->pedido), q_qel_quente.push_back(qq->pedido);
    }
    fs::remove_all(tmp);
    std::printf("páginas de Qel ao lado da janela nua (mediana de %d rodadas alternadas; %d falhas)\n", rodadas, falhas);
    if (!so_partida) {
        std::printf(" clique 1 s depois do load do índice:\n");
        for (const auto& pg : paginas) {
            const auto campo = [](const std::vector<Clique>& v, double Clique::*c) {
                std::vector<double> r;
                for (const auto& x : v) r.push_back(x.*c);
                return r;
            };
            std::printf(" %s\n", pg.nome);
            linha("clique → fim do load", campo(pg.nua, &Clique::carga), campo(pg.qel, &Clique::carga));
            linha("clique → primeira pintura", campo(pg.nua, &Clique::pintura), campo(pg.qel, &Clique::pintura));
            linha("clique → relato (load e pintura)", campo(pg.nua, &Clique::relato), campo(pg.qel, &Clique::relato));
            linha("clique → pedido no servidor", campo(pg.nua, &Clique::pedido), campo(pg.qel, &Clique::pedido));
        }
        if (!antecipadas.empty()) {
            std::printf(" a tabela clicada 4 s depois do load do índice, com os scripts: pedida");
            for (const int n : antecipadas) std::printf(" %d", n);
            std::printf(" vez(es) ao servidor por rodada\n");
        }
    }
    if (!p_nua_fria.empty()) {
        std::printf(" partida com a página na linha de comando, exec → primeira pintura da página:\n");
        linha("fria", p_nua_fria, p_qel_fria);
        linha("quente (o mesmo perfil de novo)", p_nua_quente, p_qel_quente);
        linha("fria, a janela nua com os scripts", p_nua_fria, p_scripts);
        std::printf(" exec → o pedido da página no servidor:\n");
        linha("fria", q_nua_fria, q_qel_fria);
        linha("quente", q_nua_quente, q_qel_quente);
    }
    return falhas ? 1 : 0;
}
