// Showing a tab on the real GTK/WebKitGTK back end: the shell page's call (the tab's webview moved to the stage,
// sized and raised, the other tab moved out of sight, in one message over the bridge) beside the same moves made directly
// through the platform layer, in one process and one window with two child webviews. Each step is timed until
// the window has painted the frame that shows the tab (what the user waits for), and also to the end of the calls
// alone (what the page's side adds). The bench prints the medians and their ratios. Needs a display.
//   xvfb-run mostrar_aba_gtk_bench [N] [AQUECIMENTO]
//
// GTK is touched only to wait for the window's next painted frame (comum/quadro_gtk.hpp).
#include "base/runtime.hpp"
#include "base/json.hpp"
#include "comum/gtk_bench.hpp"
#include "comum/quadro_gtk.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;
using qel::bench::depois_do_quadro;
constexpr int kX = 76, kY = 44, kLargura = 824, kAltura = 576, kFora = -20000;

struct Figuras {
    std::vector<double> quadro_ms, chamadas_ms;
};

// The platform layer's own moves, step after step on the main thread.
void passo_nu(plataforma::Plataforma& p, int i, int total, Figuras& f, std::function<void()> fim) {
    if (i == total) {
        fim();
        return;
    }
    auto& w = p.webviews();
    const std::string alvo = i % 2 ? "site-a" : "site-b", outro = i % 2 ? "site-b" : "site-a";
    const auto t0 = Relogio::now();
    (void)w.redimensionar(alvo, kLargura, kAltura);
    (void)w.posicionar(alvo, kX, kY);
    (void)w.empilhar({alvo});
    (void)w.posicionar(outro, kFora, kFora);
    const auto t1 = Relogio::now();
    depois_do_quadro([&p, i, total, &f, fim, t0, t1] {
        const auto t2 = Relogio::now();
        f.chamadas_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        f.quadro_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        p.app().postar([&p, i, total, &f, fim] { passo_nu(p, i + 1, total, f, fim); });
    });
}

std::vector<double> numeros(const base::Json& j, const char* chave) {
    std::vector<double> v;
    if (j.contains(chave) && j.at(chave).is_array())
        for (const auto& x : j.at(chave))
            if (x.is_number()) v.push_back(x.get<double>());
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 300;
    const int aquecimento = argc > 2 ? std::atoi(argv[2]) : 30;
    auto plat = plataforma::gtk::criar(argc, argv);
    if (!plat) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    base::Runtime runtime{base::Runtime::Opcoes{2, 2}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();

    Figuras nu, pagina;
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome == "quadro") {
            // The page's step ends when the frame that shows the tab is painted.
            auto* r = c.resposta.release();
            depois_do_quadro([r] {
                r->json("null");
                delete r;
            });
            return true;
        }
        if (c.nome != "fim") return false;
        if (auto j = base::json_ler(c.corpo)) {
            pagina.quadro_ms = numeros(*j, "quadro");
            pagina.chamadas_ms = numeros(*j, "chamadas");
        }
        c.resposta->json("null");
        plat->app().sair(0);
        return true;
    });
    if (!plat->janelas().criar("main", {"Qel", 900, 620, true, false})) return 1;
    plataforma::OpcoesWebview o;
    // One of our own small pages: only a page on our scheme may operate webviews over the bridge.
    o.url = "qel://app/previa.html";
    o.interna = true;
    if (!plat->webviews().criar("main", "main", o)) return 1;
    for (auto [rotulo, cor] : {std::pair{"site-a", plataforma::CorFundo{34, 170, 102}}, {"site-b", plataforma::CorFundo{34, 102, 204}}}) {
        plataforma::OpcoesWebview s;
        s.url = "about:blank";
        s.area = plataforma::Retangulo{kFora, kFora, kLargura, kAltura};
        s.fundo = cor;
        if (!plat->webviews().criar(rotulo, "main", s)) return 1;
    }
    // What the shell page does to show a tab (qelHost's webview handles are one call each over the same bridge).
    // The page's clock counts whole milliseconds at best, so the calls alone are timed over the whole run.
    const std::string mover = "const mover = (i) => { const alvo = i % 2 ? 'site-a' : 'site-b', outro = i % 2 ? 'site-b' : 'site-a';"
                              " return q.operar('webviews_posicionar', {itens: [{rotulo: alvo, x: " + std::to_string(kX) +
                              ", y: " + std::to_string(kY) + ", largura: " + std::to_string(kLargura) + ", altura: " +
                              std::to_string(kAltura) + ", elevar: true}, {rotulo: outro, x: " +
                              std::to_string(kFora) + ", y: " + std::to_string(kFora) + "}]}); };";
    const std::string laco =
        "(async () => { const q = window.__qel; const quadro = []; " + mover +
        " const mostrar = async (i, medir) => { const t0 = performance.now(); await mover(i); await q.invoke('quadro', {});"
        "  if (medir) quadro.push(performance.now() - t0); };"
        " for (let i = 0; i < " + std::to_string(aquecimento) + "; i++) await mostrar(i, false);"
        " for (let i = 0; i < " + std::to_string(n) + "; i++) await mostrar(i, true);"
        " const t0 = performance.now(); for (let i = 0; i < " + std::to_string(n) + "; i++) await mover(i);"
        " const cada = (performance.now() - t0) / " + std::to_string(n) + ";"
        " await q.invoke('fim', {quadro, chamadas: [cada]}); })().catch((e) => window.__qel.invoke('fim', {erro: String(e)}));";

    bool iniciado = false;
    plat->webviews().ao_evento([&](const plataforma::EventoWebview& e) {
        if (e.rotulo != "main" || e.tipo != plataforma::EventoWebview::Tipo::carregamento_terminou || iniciado) return;
        iniciado = true;
        // The bare moves first, with a warm-up of their own, then the page's.
        plat->app().postar([&] {
            static Figuras aquecer;
            passo_nu(*plat, 0, aquecimento, aquecer, [&] {
                passo_nu(*plat, 0, n, nu, [&] { plat->webviews().executar("main", laco); });
            });
        });
    });
    plat->app().rodar();
    runtime.parar();
    if (nu.quadro_ms.empty() || pagina.quadro_ms.empty()) {
        std::fprintf(stderr, "medição incompleta\n");
        return 1;
    }
    const double nq = qel::bench::mediana(nu.quadro_ms), pq = qel::bench::mediana(pagina.quadro_ms);
    double nc = 0;
    for (double v : nu.chamadas_ms) nc += v / static_cast<double>(nu.chamadas_ms.size());
    const double pc = pagina.chamadas_ms.empty() ? 0 : pagina.chamadas_ms.front();
    std::printf("mostrar uma aba, %d vezes (mediana até o quadro; média das chamadas):\n", n);
    std::printf("  camada de plataforma direta: %.3f ms até o quadro pintado, %.4f ms de chamadas\n", nq, nc);
    std::printf("  chamada da página:           %.3f ms até o quadro pintado, %.4f ms de chamadas\n", pq, pc);
    std::printf("razão página / direta: %.2fx até o quadro, %.1fx só nas chamadas\n", pq / nq, pc / nc);
    return 0;
}
