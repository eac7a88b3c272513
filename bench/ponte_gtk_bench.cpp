// Page → back end → page round trip on the real GTK/WebKitGTK back end, beside a bare WebKitGTK echo (eco_nu) in
// the same run: both pages stringify an argument, await the answer and parse it, N times after a warm-up, and
// the bench prints both figures and their ratio. Our side is the whole bridge: the page's invoke, the message
// text, the base's reading and dispatch, the answer's post to the main thread, and the page's unwrapping. Both
// pages are an empty document (about:blank), so neither page's own scripts compete. Needs a display.
//   xvfb-run ponte_gtk_bench [N] [AQUECIMENTO]
#include "base/runtime.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The bare echo's figure, from its own process (its own GTK and WebKit state).
std::optional<double> medir_eco_nu(int n, int aquecimento) {
    const std::string comando = std::string(ECO_NU) + " " + std::to_string(n) + " " + std::to_string(aquecimento);
    FILE* f = ::popen(comando.c_str(), "r");
    if (!f) return std::nullopt;
    char linha[128];
    std::optional<double> ms;
    while (std::fgets(linha, sizeof linha, f))
        if (std::string_view(linha).starts_with("eco ")) ms = std::atof(linha + 4);
    ::pclose(f);
    return ms;
}

std::optional<double> medir_ponte(int argc, char** argv, int n, int aquecimento) {
    auto plat = plataforma::gtk::criar(argc, argv);
    if (!plat) return std::nullopt;
    base::Runtime runtime{base::Runtime::Opcoes{2, 2}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();
    std::optional<double> ms;
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome == "eco") {
            c.resposta->json(std::move(c.corpo));
            return true;
        }
        if (c.nome != "fim") return false;
        ms = std::atof(c.corpo.c_str());
        c.resposta->json("null");
        plat->app().sair(0);
        return true;
    });
    const std::string laco = "(async () => { const ida = (i) => window.__qel.invoke('eco', {msg: 'x', i});"
                             " for (let i = 0; i < " + std::to_string(aquecimento) + "; i++) await ida(i);"
                             " const t0 = performance.now();"
                             " for (let i = 0; i < " + std::to_string(n) + "; i++) await ida(i);"
                             " await window.__qel.invoke('fim', performance.now() - t0); })();";
    bool iniciado = false;
    plat->webviews().ao_evento([&](const plataforma::EventoWebview& e) {
        if (e.tipo != plataforma::EventoWebview::Tipo::carregamento_terminou || iniciado) return;
        iniciado = true;
        plat->webviews().executar("main", laco);
    });
    if (!plat->janelas().criar("main", {"Qel", 900, 620, true, true})) return std::nullopt;
    plataforma::OpcoesWebview o;
    o.url = "about:blank";
    o.interna = true;  // the bridge is injected; this bench's dispatcher answers whatever page calls
    if (!plat->webviews().criar("main", "main", o)) return std::nullopt;
    plat->app().rodar();
    runtime.parar();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int aquecimento = argc > 2 ? std::atoi(argv[2]) : 500;
    const auto nu = medir_eco_nu(n, aquecimento);
    const auto ponte = medir_ponte(argc, argv, n, aquecimento);
    if (!nu || !ponte) {
        std::fprintf(stderr, "medição incompleta: %s (sem DISPLAY? rode sob xvfb-run)\n", !nu ? "eco nu" : "ponte");
        return 1;
    }
    std::printf("eco nu do WebKitGTK: %d idas e voltas em %.1f ms: %.1f µs cada\n", n, *nu, *nu * 1000.0 / n);
    std::printf("ponte do Qel:        %d idas e voltas em %.1f ms: %.1f µs cada\n", n, *ponte, *ponte * 1000.0 / n);
    std::printf("razão ponte / eco nu: %.2fx\n", *ponte / *nu);
    return 0;
}
