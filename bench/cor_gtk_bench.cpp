// The recolouring script's cost in the real engine, on a page of 6,000 grey elements served from a local server:
//  - first paint: from creating a site webview to its "qel-pintou" (the script posts it one frame after the body
//    has an element child, in the site's final colours), next to the same page with only a reporter that posts at
//    the same point without recolouring anything;
//  - full pass: the script run into the page once it has loaded (a full plan: base, rules, the 6,000 surfaces) to
//    its "qel-pintou", next to the bare reporter run the same way; the difference is the pass.
// Runs the two in turn after a warm-up and prints medians and the median of the pair-by-pair ratios. Needs a
// display (run under xvfb-run with WEBKIT_DISABLE_DMABUF_RENDERER=1); measure the release build.
//   cor_gtk_bench [pares]
#include "base/thread.hpp"
#include "comum/gtk_bench.hpp"
#include "plataforma/ativos.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"
#include "../tests/falsos/servidor_local.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qel::bench::mediana;
using Relogio = std::chrono::steady_clock;

// Posts at the point the recolouring script reports its first paint, and does nothing else.
constexpr const char* kRelator =
    "(() => { const f = () => { if (document.body && document.body.firstElementChild)"
    " requestAnimationFrame(() => window.chrome.webview.postMessage('qel-pintou')); else requestAnimationFrame(f); };"
    " requestAnimationFrame(f); })();";

std::string pagina() {
    std::string s = "<!doctype html><meta charset=utf-8><title>6000</title><style>body{background:#f4f4f4;margin:0;font:12px sans-serif}"
                    ".a{background:#eeeeee;padding:2px}.b{background:#e0e0e0}.c{background-color:#f4f4f4}</style><body>";
    for (int i = 0; i < 1500; ++i)
        s += "<div class=a><span class=b>item " + std::to_string(i) + "</span><div class=c>texto</div><em>x</em></div>";
    return s + "</body>";
}

class Cena {
public:
    explicit Cena(plataforma::Plataforma& p) : m_p(p) {
        m_p.webviews().ao_mensagem([this](const plataforma::MensagemSite& m) {
            if (m.texto != "qel-pintou") return;
            std::lock_guard l(m_m);
            m_pintou.push_back(m.rotulo);
            m_cv.notify_all();
        });
        m_p.webviews().ao_evento([this](const plataforma::EventoWebview& e) {
            if (e.tipo != plataforma::EventoWebview::Tipo::carregamento_terminou) return;
            std::lock_guard l(m_m);
            m_carregou.push_back(e.rotulo);
            m_cv.notify_all();
        });
    }
    template <class F>
    auto no_principal(F fn) {
        return qel::bench::no_principal(m_p, std::move(fn));
    }
    bool esperar(std::vector<std::string>& lista, const std::string& rotulo) {
        std::unique_lock l(m_m);
        return m_cv.wait_for(l, std::chrono::seconds(30), [&] { return std::find(lista.begin(), lista.end(), rotulo) != lista.end(); });
    }
    bool esperar_pintura(const std::string& r) { return esperar(m_pintou, r); }
    bool esperar_carga(const std::string& r) { return esperar(m_carregou, r); }

private:
    plataforma::Plataforma& m_p;
    std::mutex m_m;
    std::condition_variable m_cv;
    std::vector<std::string> m_pintou, m_carregou;
};

}  // namespace

int main(int argc, char** argv) {
    const int pares = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    auto plat = plataforma::gtk::criar(argc, argv);
    if (!plat) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    const auto ativo = plataforma::ativo_procurar("qel-cor.js");
    const auto cor = ativo ? plataforma::ativo_bytes(*ativo) : std::nullopt;
    if (!cor) return 1;
    const std::string corpo = pagina();
    qel::falsos::ServidorLocal servidor;
    servidor.rotas.Get("/pagina", [&](const httplib::Request&, httplib::Response& r) { r.set_content(corpo, "text/html; charset=utf-8"); });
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
        int n = 0;
        // One site webview in view, made with these scripts; the time from creation to its first-paint report.
        const auto primeira_pintura = [&](bool com_cor) -> std::optional<double> {
            const std::string rotulo = "site-" + std::to_string(n++);
            const auto t0 = Relogio::now();
            const bool ok = cena.no_principal([&] {
                plataforma::OpcoesWebview o;
                o.url = servidor.url("/pagina");
                o.area = plataforma::Retangulo{0, 0, 1200, 760};
                o.scripts_iniciais = {com_cor ? *cor : std::string(kRelator)};
                return plat->webviews().criar(rotulo, "main", o);
            });
            if (!ok || !cena.esperar_pintura(rotulo)) return std::nullopt;
            const double ms = std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
            if (!cena.esperar_carga(rotulo)) return std::nullopt;
            cena.no_principal([&] { return plat->webviews().fechar(rotulo); });
            return ms;
        };
        // The same page loaded without scripts; then the script run into it, to its report.
        const auto passagem = [&](bool com_cor) -> std::optional<double> {
            const std::string rotulo = "site-" + std::to_string(n++);
            const bool ok = cena.no_principal([&] {
                plataforma::OpcoesWebview o;
                o.url = servidor.url("/pagina");
                o.area = plataforma::Retangulo{0, 0, 1200, 760};
                return plat->webviews().criar(rotulo, "main", o);
            });
            if (!ok || !cena.esperar_carga(rotulo)) return std::nullopt;
            const auto t0 = Relogio::now();
            cena.no_principal([&] { return plat->webviews().executar(rotulo, com_cor ? *cor : std::string(kRelator)); });
            if (!cena.esperar_pintura(rotulo)) return std::nullopt;
            const double ms = std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
            cena.no_principal([&] { return plat->webviews().fechar(rotulo); });
            return ms;
        };
        std::vector<double> pq, pn, pr, sq, sn, sr;
        for (int i = 0; i <= pares; ++i) {
            const auto a = primeira_pintura(true), b = primeira_pintura(false);
            const auto c = passagem(true), d = passagem(false);
            if (!a) return falhar("primeira pintura com o script não chegou");
            if (!b) return falhar("primeira pintura sem o script não chegou");
            if (!c) return falhar("passagem com o script não chegou");
            if (!d) return falhar("passagem do relator não chegou");
            if (i == 0) continue;  // warm-up
            pq.push_back(*a), pn.push_back(*b), pr.push_back(*a / *b);
            sq.push_back(*c), sn.push_back(*d), sr.push_back(*c / *d);
        }
        std::printf("recoloração numa página de 6000 elementos (mediana de %d pares):\n", pares);
        std::printf("  primeira pintura: com o script %.1f ms, sem %.1f ms; razão %.2fx\n", mediana(pq), mediana(pn), mediana(pr));
        std::printf("  passagem completa (script rodado na página carregada até o relato): %.1f ms, relator sozinho %.1f ms;"
                    " a passagem custa %.1f ms\n", mediana(sq), mediana(sn), mediana(sq) - mediana(sn));
        std::fflush(stdout);
        plat->app().postar([&] { plat->app().sair(0); });
    });
    if (!roteiro) return 1;
    const int r = plat->app().rodar();
    return r ? r : codigo;
}
