// Page → back end → page round trip on the real GTK/WebKitGTK back end: the shell page awaits one command after
// another and reports how long N round trips took. Needs a display (run under xvfb-run).
//   ponte_gtk_bench [N]
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
    auto plat = plataforma::gtk::criar(argc, argv);
    if (!plat) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    base::Runtime runtime{base::Runtime::Opcoes{2, 2}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();
    bool iniciado = false;
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome != "teste_marca") return false;
        const auto j = base::json_ler(c.corpo);
        const std::string msg = j ? j->value("msg", "") : "";
        c.resposta->json("null");
        if (!iniciado && msg == "pagina: carregou") {
            iniciado = true;
            plat->webviews().executar("main", "(async () => { const n = " + std::to_string(n) +
                                                  "; const t0 = performance.now();"
                                                  " for (let i = 0; i < n; i++) await window.__qel.invoke('teste_marca', {msg: 'x'});"
                                                  " await window.__qel.invoke('teste_marca', {msg: 'fim ' + (performance.now() - t0)}); })();");
        } else if (msg.rfind("fim ", 0) == 0) {
            const double ms = std::atof(msg.c_str() + 4);
            std::printf("ida e volta página → back end → página: %d chamadas em %.1f ms: %.1f µs cada, %.0f chamadas/s\n", n, ms,
                        ms * 1000.0 / n, n / (ms / 1000.0));
            plat->app().sair(0);
        }
        return true;
    });
    if (!plat->janelas().criar("main", {"Qel", 900, 620, true, true})) return 1;
    plataforma::OpcoesWebview o;
    o.url = "qel://app/index.html";
    o.interna = true;
    o.capacidades_json = R"({"registroTeste":true})";  // the page then marks its load
    if (!plat->webviews().criar("main", "main", o)) return 1;
    const int codigo = plat->app().rodar();
    runtime.parar();
    return codigo;
}
