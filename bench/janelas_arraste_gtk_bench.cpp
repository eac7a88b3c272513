// One frame of a floating-window drag on the real GTK/WebKitGTK back end: the shell page's own frame (the layout
// model, the stacking check, `janelas_mover` through the real dispatcher and command body, a batch applied on the
// main thread) beside a bare batch move of the same two webviews (the tab and its frame bar) through the platform
// layer. The shell page is the real one (index.html and its app.js), with two site webviews split side by side and
// the frame bars the page makes itself. Each frame is timed until the window has painted it; the page's own work
// in the frame (before the command leaves) is timed apart. Prints the medians and their ratio. Needs a display.
//   xvfb-run janelas_arraste_gtk_bench [N] [AQUECIMENTO]
#include "base/json.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "comum/gtk_bench.hpp"
#include "comum/quadro_gtk.hpp"
#include "janelas/comandos.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/despachar.hpp"
#include "lib/despacho/tabela.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;
using qel::bench::depois_do_quadro;
constexpr int kLargura = 1280, kAltura = 800, kFora = -20000;
// The page's stage: right of the 76 px rail, below the 44 px bar; the left window of a split is half of it.
constexpr int kPalcoX = 76, kPalcoY = 44, kMolduraH = 32;
constexpr int kJanelaW = (kLargura - kPalcoX) / 2, kJanelaH = kAltura - kPalcoY;

struct Figuras {
    std::vector<double> quadro_ms, pagina_ms, chamadas_ms;
};

// The offsets of frame i, the same for both paths: a drag that wanders right and down and back.
int dx_de(int i) { return (i % 40) * 3; }
int dy_de(int i) { return (i % 20) * 2; }

// The bare batch: the tab below its bar and the bar, moved in one call on the main thread, until painted.
void passo_nu(plataforma::Plataforma& p, int i, int total, Figuras& f, std::function<void()> fim) {
    if (i == total) {
        fim();
        return;
    }
    const int x = kPalcoX + dx_de(i), y = kPalcoY + dy_de(i);
    const auto t0 = Relogio::now();
    p.webviews().mover_lote({{"site-a", x, y + kMolduraH}, {"moldura-site-a", x, y}});
    f.chamadas_ms.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - t0).count());
    depois_do_quadro([&p, i, total, &f, fim, t0] {
        f.quadro_ms.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - t0).count());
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

// In the shell page once it has loaded: two tabs split side by side, wait for their frame bars, start a move of
// the left one, then run the frames. A frame is what requestAnimationFrame runs during a drag (quadroDoArraste)
// plus the stacking check the layout makes; it ends when the move's answer has come (the batch has run on the
// main thread by then) and the window has painted.
std::string laco(int n, int aquecimento) {
    return "(async () => {"
           " const q = window.__qel; const quadro = [], pagina = [];"
           " const aba = (id, url) => ({ id, webview: qelHost.webviewDe(id), url, anonima: false, dormindo: false, dormirT: null,"
           "   rascunho: false, emChamada: false });"
           " abas.push(aba('site-a', 'https://a.exemplo/'), aba('site-b', 'https://b.exemplo/'));"
           " abaAtivaId = 'site-a'; ordemAbas = ['site-b', 'site-a']; mostrarVista('site');"
           " dividirTela('site-a', 'site-b');"
           " for (let i = 0; i < 500 && (Object.keys(molduras).length < 2 || Object.values(molduras).some((m) => m.criando)); i++)"
           "   await new Promise((ok) => setTimeout(ok, 20));"
           " if (Object.keys(molduras).length < 2) throw new Error('as molduras não vieram');"
           " comecarArraste('mover', 'site-a');"
           " if (!arraste) throw new Error('o arraste não começou');"
           " const um = async (i, medir) => {"
           "   const t0 = performance.now();"
           "   arraste.dx = (i % 40) * 3; arraste.dy = (i % 20) * 2;"
           "   quadroDoArraste(); empilharJanelas(false);"
           "   const t1 = performance.now();"
           "   await arraste.ultimoMovimento; await q.invoke('quadro', {});"
           "   if (medir) { quadro.push(performance.now() - t0); pagina.push(t1 - t0); } };"
           " for (let i = 0; i < " + std::to_string(aquecimento) + "; i++) await um(i, false);"
           " for (let i = 0; i < " + std::to_string(n) + "; i++) await um(i, true);"
           // Without waiting for paint: the page's frame and the command's round trip alone, over the whole run
           // (the page's clock counts whole milliseconds at best).
           " const t0 = performance.now();"
           " for (let i = 0; i < " + std::to_string(n) + "; i++) {"
           "   arraste.dx = (i % 40) * 3; arraste.dy = (i % 20) * 2; quadroDoArraste(); empilharJanelas(false);"
           "   await arraste.ultimoMovimento; }"
           " const chamadas = [(performance.now() - t0) / " + std::to_string(n) + "];"
           " soltarArraste();"
           " await q.invoke('fim', { quadro, pagina, chamadas });"
           "})().catch((e) => window.__qel.invoke('fim', { erro: String(e && e.message || e) }));";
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
    // One blocking worker, as a quiet machine would give the command: its batch is posted before its answer.
    base::Runtime runtime{base::Runtime::Opcoes{1, 1}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();
    runtime.definir_principal([&p = *plat](std::function<void()> fn) { p.app().postar(std::move(fn)); });
    base::RelogioReal relogio{runtime};
    qel::Aplicacao app{*plat, runtime, relogio, {}, {}};
    qel::despacho::Tabela tabela;
    qel::janelas::registrar_comandos(tabela);

    Figuras nu, pagina;
    std::string erro;
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome == "quadro") {
            auto* r = c.resposta.release();
            depois_do_quadro([r] {
                r->json("null");
                delete r;
            });
            return true;
        }
        if (c.nome == "fim") {
            if (auto j = base::json_ler(c.corpo)) {
                pagina.quadro_ms = numeros(*j, "quadro");
                pagina.pagina_ms = numeros(*j, "pagina");
                pagina.chamadas_ms = numeros(*j, "chamadas");
                if (j->contains("erro") && j->at("erro").is_string()) erro = j->at("erro").get<std::string>();
            }
            c.resposta->json("null");
            if (!erro.empty() || pagina.quadro_ms.empty()) {
                plat->app().sair(1);
                return true;
            }
            // Then the bare batches on the same webviews, with a warm-up of their own.
            plat->app().postar([&] {
                static Figuras aquecer;
                passo_nu(*plat, 0, aquecimento, aquecer, [&] { passo_nu(*plat, 0, n, nu, [&] { plat->app().sair(0); }); });
            });
            return true;
        }
        // The page's other start-up calls are not needed here: they go unanswered as unknown commands.
        return qel::despacho::comando_despachar(app, tabela, c);
    });
    if (!plat->janelas().criar("main", {"Qel", kLargura, kAltura, true, false})) return 1;
    plataforma::OpcoesWebview o;
    o.url = "qel://app/index.html";
    o.interna = true;
    if (!plat->webviews().criar("main", "main", o)) return 1;
    for (auto [rotulo, cor] : {std::pair{"site-a", plataforma::CorFundo{34, 102, 204}}, {"site-b", plataforma::CorFundo{34, 170, 102}}}) {
        plataforma::OpcoesWebview s;
        s.url = "about:blank";
        s.area = plataforma::Retangulo{kFora, kFora, kJanelaW, kJanelaH - kMolduraH};
        s.fundo = cor;
        if (!plat->webviews().criar(rotulo, "main", s)) return 1;
    }

    bool iniciado = false;
    plat->webviews().ao_evento([&](const plataforma::EventoWebview& e) {
        if (e.rotulo != "main" || e.tipo != plataforma::EventoWebview::Tipo::carregamento_terminou || iniciado) return;
        iniciado = true;
        // The page's frames first: it makes the frame bars the bare batches move too.
        plat->webviews().executar("main", laco(n, aquecimento));
    });
    plat->app().rodar();
    runtime.parar();
    if (!erro.empty() || pagina.quadro_ms.empty()) {
        std::fprintf(stderr, "medição da página incompleta: %s\n", erro.empty() ? "sem números" : erro.c_str());
        return 1;
    }
    if (nu.quadro_ms.empty()) {
        std::fprintf(stderr, "medição direta incompleta\n");
        return 1;
    }
    const double nq = qel::bench::mediana(nu.quadro_ms), pq = qel::bench::mediana(pagina.quadro_ms);
    const double pp = qel::bench::mediana(pagina.pagina_ms);
    double nc = 0;
    for (double v : nu.chamadas_ms) nc += v / static_cast<double>(nu.chamadas_ms.size());
    const double pc = pagina.chamadas_ms.empty() ? 0 : pagina.chamadas_ms.front();
    std::printf("um quadro de arraste de janela flutuante, %d vezes (mediana até o quadro pintado; média sem esperar o quadro):\n", n);
    std::printf("  lote direto pela camada de plataforma (aba + moldura): %.3f ms até o quadro, %.4f ms a chamada\n", nq, nc);
    std::printf("  quadro da página (modelo, empilhamento, janelas_mover): %.3f ms até o quadro, %.4f ms com a ida e volta"
                " do comando (%.3f ms de trabalho da página)\n", pq, pc, pp);
    std::printf("razão página / direto: %.2fx até o quadro (alvo: até 2x); %.1fx sem esperar o quadro\n", pq / nq, pc / nc);
    return 0;
}
