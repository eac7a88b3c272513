// Memory of site tabs on the real back end: the PSS of the whole process tree (this process and every process
// under it: WebKit's web and network processes) with 1, 8 and 20 site tabs awake and then asleep. A tab here is
// what the tab commands make: a child webview of the main window, out of sight at -20000 but the active one,
// loading a small page from a local server; sleeping is what aba_dormir does to a site tab (hide it, then end
// its web process), waking brings it back at its address. Needs a display (run under xvfb-run).
//   abas_memoria_gtk_bench
#include "base/thread.hpp"
#include "comum/arvore_processos.hpp"
#include "comum/gtk_bench.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"
#include "../tests/falsos/servidor_local.hpp"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// PSS of the tree in MiB and how many processes it holds.
std::pair<double, std::size_t> pss_arvore() {
    double mib = 0;
    const auto pids = qel::bench::arvore(getpid());
    for (int pid : pids) mib += qel::bench::pss_mib(pid);
    return {mib, pids.size()};
}

std::string pagina(int i) {
    std::string corpo = "<!doctype html><meta charset=utf-8><title>Página " + std::to_string(i) + "</title><h1>Página " +
                        std::to_string(i) + "</h1>";
    for (int p = 0; p < 40; ++p)
        corpo += "<p>Um parágrafo de texto comum, com algumas palavras e um <a href='/p" + std::to_string(p) + "'>link</a>.</p>";
    corpo += "<script>const itens = []; for (let k = 0; k < 2000; k++) itens.push({k, t: 'item ' + k});"
             "document.body.dataset.n = itens.length;</script>";
    return corpo;
}

class Cena {
public:
    explicit Cena(plataforma::Plataforma& p) : m_p(p) {
        m_p.webviews().ao_evento([this](const plataforma::EventoWebview& e) {
            if (e.tipo != plataforma::EventoWebview::Tipo::carregamento_terminou) return;
            std::lock_guard l(m_m);
            ++m_carregadas[e.rotulo];
            m_cv.notify_all();
        });
    }
    // Runs fn on the main thread and waits for it.
    template <class F>
    auto no_principal(F fn) {
        return qel::bench::no_principal(m_p, std::move(fn));
    }
    // Waits until every label has finished as many loads as asked, in all (30 s at most).
    bool esperar(const std::map<std::string, int>& cargas) {
        std::unique_lock l(m_m);
        return m_cv.wait_for(l, std::chrono::seconds(30), [&] {
            for (const auto& [r, n] : cargas)
                if (m_carregadas[r] < n) return false;
            return true;
        });
    }

private:
    plataforma::Plataforma& m_p;
    std::mutex m_m;
    std::condition_variable m_cv;
    std::map<std::string, int> m_carregadas;
};

void assentar() { std::this_thread::sleep_for(std::chrono::seconds(3)); }

}  // namespace

int main(int argc, char** argv) {
    auto plat = plataforma::gtk::criar(argc, argv);
    if (!plat) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    qel::falsos::ServidorLocal servidor;
    servidor.rotas.Get(R"(/p(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(pagina(std::stoi(req.matches[1])), "text/html; charset=utf-8");
    });
    if (!servidor.iniciar()) return 1;
    if (!plat->janelas().criar("main", {"Qel", 1280, 800, true, true})) return 1;
    Cena cena(*plat);
    int codigo = 0;
    auto roteiro = base::Thread::iniciar("roteiro", [&] {
        auto falhar = [&](const char* texto) {
            std::fprintf(stderr, "%s\n", texto);
            codigo = 1;
            plat->app().postar([&] { plat->app().sair(1); });
        };
        assentar();
        const auto [base_mib, base_n] = pss_arvore();
        std::printf("PSS da árvore de processos (MiB), abas de site com uma página pequena de um servidor local:\n");
        std::printf("  sem abas            %7.1f MiB (%zu processos)\n", base_mib, base_n);
        std::map<std::string, int> cargas;  // loads each tab must have finished
        for (int alvo : {1, 8, 20}) {
            while (static_cast<int>(cargas.size()) < alvo) {
                const std::string rotulo = "site-" + std::to_string(cargas.size());
                const std::string url = servidor.url("/p" + std::to_string(cargas.size()));
                const bool ok = cena.no_principal([&] {
                    plataforma::OpcoesWebview o;
                    o.url = url;
                    o.area = plataforma::Retangulo{-20000, -20000, 1200, 760};
                    return plat->webviews().criar(rotulo, "main", o);
                });
                if (!ok) return falhar("não consegui criar a aba");
                cargas[rotulo] = 1;
            }
            if (!cena.esperar(cargas)) return falhar("as abas não carregaram");
            assentar();
            const auto [acordadas, n1] = pss_arvore();
            cena.no_principal([&] {
                for (const auto& [r, n] : cargas) plat->webviews().dormir(r, true), plat->webviews().suspender(r);
                return true;
            });
            assentar();
            const auto [dormindo, n2] = pss_arvore();
            std::printf("  %2d abas acordadas  %7.1f MiB (%zu processos; %+.1f MiB por aba)\n", alvo, acordadas, n1,
                        (acordadas - base_mib) / alvo);
            std::printf("  %2d abas dormindo   %7.1f MiB (%zu processos; dormir liberou %.1f MiB)\n", alvo, dormindo, n2,
                        acordadas - dormindo);
            std::fflush(stdout);
            cena.no_principal([&] {
                for (auto& [r, n] : cargas) plat->webviews().retomar(r), plat->webviews().dormir(r, false), ++n;
                return true;
            });
            if (!cena.esperar(cargas)) return falhar("as abas não voltaram ao acordar");
        }
        plat->app().postar([&] { plat->app().sair(0); });
    });
    if (!roteiro) return 1;
    const int r = plat->app().rodar();
    return r ? r : codigo;
}
