// Start-up: how long Qel takes from exec to its "abertura" mark (the shell page's scripts have run and told the
// back end), next to a bare GTK + WebKitGTK window loading the same index.html from the same assets (janela_nua,
// timed from exec to the same point of its page: a zero timer after the scripts ran, posted back). Runs the two in turn, A B A B, after one warm-up of each, and
// prints each side's median and the median of the pair-by-pair ratios. Needs a display (run under xvfb-run with
// WEBKIT_DISABLE_DMABUF_RENDERER=1); measure the release build.
//   abertura_gtk_bench [pares]
#include "comum/gtk_bench.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using qel::bench::mediana;
namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;
constexpr auto kLimite = std::chrono::seconds(60);

double ms(Relogio::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The current environment with the XDG folders moved under `raiz`, so every run has its own profile and
// single-instance socket and none touches the user's.
std::vector<std::string> ambiente(const fs::path& raiz) {
    std::vector<std::string> v;
    for (char** e = environ; *e; ++e) {
        const std::string s(*e);
        if (s.rfind("XDG_", 0) == 0 || s.rfind("HOME=", 0) == 0 || s.rfind("QEL_TESTE_ENDERECOS=", 0) == 0) continue;
        v.push_back(s);
    }
    for (const char* nome : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        const fs::path p = raiz / nome;
        fs::create_directories(p);
        fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace);
        v.push_back(std::string(nome) + "=" + p.string());
    }
    // Nothing a run starts may reach an outside service: every address is a closed local port, and the news
    // radar stays off.
    const fs::path enderecos = raiz / "enderecos.json";
    std::ofstream(enderecos) << R"({"*": "http://127.0.0.1:9"})" << '\n';
    v.push_back("QEL_TESTE_ENDERECOS=" + enderecos.string());
    v.push_back("QEL_SEM_RADAR=1");
    return v;
}

pid_t lancar(const std::string& exe, const std::vector<std::string>& amb, posix_spawn_file_actions_t* acoes) {
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), nullptr};
    std::vector<char*> envp;
    for (const auto& s : amb) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), acoes, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

void encerrar(pid_t pid) {
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
}

// Qel: exec → the "abertura" line in its freeze log. Returns the wall time and Qel's own in-process figure.
std::optional<std::pair<double, double>> rodar_qel(const fs::path& raiz) {
    const fs::path log = raiz / "XDG_DATA_HOME" / QEL_APP_ID / "travadas.log";
    fs::remove(log);
    const auto amb = ambiente(raiz);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Relogio::now();
    const pid_t pid = lancar(QEL_EXE, amb, &acoes);
    posix_spawn_file_actions_destroy(&acoes);
    if (pid < 0) return std::nullopt;
    while (Relogio::now() - t0 < kLimite) {
        std::ifstream in(log);
        std::string linha;
        while (std::getline(in, linha)) {
            const auto p = linha.find("\tabertura\t");
            if (p == std::string::npos) continue;
            const double wall = ms(Relogio::now() - t0);
            double proprio = -1;
            if (const auto e = linha.find(" em ", p); e != std::string::npos) proprio = std::atof(linha.c_str() + e + 4);
            encerrar(pid);
            return std::pair{wall, proprio};
        }
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    encerrar(pid);
    return std::nullopt;
}

// The bare window: exec → "pronta" on its stdout.
std::optional<double> rodar_nua(const fs::path& raiz) {
    int canal[2];
    if (pipe(canal) != 0) return std::nullopt;
    const auto amb = ambiente(raiz);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
    posix_spawn_file_actions_addclose(&acoes, canal[0]);
    posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = Relogio::now();
    const pid_t pid = lancar(JANELA_NUA, amb, &acoes);
    posix_spawn_file_actions_destroy(&acoes);
    close(canal[1]);
    if (pid < 0) return close(canal[0]), std::nullopt;
    std::string lido;
    char buf[64];
    ssize_t n;
    std::optional<double> r;
    while ((n = read(canal[0], buf, sizeof buf)) > 0) {
        lido.append(buf, static_cast<std::size_t>(n));
        if (lido.find("pronta") != std::string::npos) {
            r = ms(Relogio::now() - t0);
            break;
        }
    }
    close(canal[0]);
    encerrar(pid);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int pares = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    char molde[] = "/tmp/qel-abertura-XXXXXX";
    if (!mkdtemp(molde)) return 1;
    const fs::path raiz = molde;
    std::vector<double> qel, proprio, nua, razao;
    for (int i = 0; i <= pares; ++i) {
        const auto a = rodar_qel(raiz / "qel");
        const auto b = rodar_nua(raiz / "nua");
        if (!a || !b) {
            std::fprintf(stderr, "rodada %d falhou (%s)\n", i, !a ? "qel sem abertura" : "janela nua sem carga");
            fs::remove_all(raiz);
            return 1;
        }
        if (i == 0) continue;  // warm-up: caches, fonts, the first profile
        qel.push_back(a->first), proprio.push_back(a->second), nua.push_back(*b), razao.push_back(a->first / *b);
    }
    fs::remove_all(raiz);
    std::printf("início até abertura (mediana de %d pares, exec → marca):\n", pares);
    std::printf("  qel         %8.1f ms (a própria medida do qel, do início do processo: %.1f ms)\n", mediana(qel), mediana(proprio));
    std::printf("  janela nua  %8.1f ms (GTK + WebKitGTK, mesmo index.html, mesmo ponto da página)\n", mediana(nua));
    std::printf("  razão qel/nua, mediana dos pares: %.2fx (mín %.2fx, máx %.2fx)\n", mediana(razao),
                *std::min_element(razao.begin(), razao.end()), *std::max_element(razao.begin(), razao.end()));
    return 0;
}
