// One hand step of the gesture engine against the detector's own time per frame, in the same run of the real
// shell page on WebKitGTK: the engine's hand step (measures, matching, filter, gestures, target choice) over a
// recorded sequence, with 500 targets and with none, and the landmark detector's time per frame on WebKit's mock
// camera through the hidden detector webview. The step should stay under a tenth of the detector's time.
// Needs a display.   xvfb-run gesto_gtk_bench [RESPOSTAS] [QUADROS_DO_DETECTOR]
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "plataforma/gtk/plataforma_gtk.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// A file that cannot be opened gives an empty string, which `main` takes as a missing recording.
std::string ler(const std::string& caminho) {
    std::ifstream in(caminho);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The page's side: `quadros` is a recorded sequence (tests/gesto/sequencias), replayed round and round.
std::string roteiro(const std::string& quadros, int respostas, int quadros_detector) {
    return "const QUADROS = " + quadros + ".quadros; const N = " + std::to_string(respostas) +
           "; const D = " + std::to_string(quadros_detector) + ";\n" + R"JS(
(async () => {
  const alvos500 = [];
  for (let i = 0; i < 500; i++) {
    const left = 80 + (i % 25) * 44, top = 60 + Math.floor(i / 25) * 34;
    alvos500.push({ left, top, right: left + 36, bottom: top + 26, width: 36, height: 26 });
  }
  const passo = (alvos) => {
    let responder = null;
    const porta = () => ({
      enviar: (m) => { if (m.tipo === 'camera') responder({ tipo: 'camera' }); if (m.tipo === 'iniciar') responder({ tipo: 'pronto', modo: 'mao', placa: 'CPU' }); },
      aoResponder: (fn) => { responder = fn; }, aoFalhar: () => {}, encerrar: () => {},
    });
    return { porta, responder: () => responder, alvos };
  };
  const medir = async (alvos) => {
    const p = passo(alvos);
    const g = criarGesto({ alvos: () => p.alvos, aoClicar: () => {}, aoSegurar: () => {}, aoFlorescer: () => {} }, { criarDetector: p.porta });
    await g.ligar();
    const r = p.responder();
    const dur = QUADROS[QUADROS.length - 1].t - QUADROS[0].t + 33;
    let soma = 0;
    for (let i = 0; i < N; i++) {
      const q = QUADROS[i % QUADROS.length];
      const t = q.t + Math.floor(i / QUADROS.length) * dur;
      const t0 = performance.now();
      r({ tipo: 'resultado', t, ms: 0, maos: q.maos, rostos: null });
      soma += performance.now() - t0;
    }
    g.desligar();
    return soma / N * 1000;
  };
  const res = {};
  await medir([]);  // warm-up
  res.semAlvosUs = await medir([]);
  res.alvos500Us = await medir(alvos500);
  const ms = [];
  const espiar = () => {
    const p = criarDetectorWebview();
    return { enviar: (m) => p.enviar(m), aoFalhar: (f) => p.aoFalhar(f), encerrar: () => p.encerrar(),
      aoResponder: (f) => p.aoResponder((m) => { if (m.tipo === 'resultado') ms.push(m.ms); f(m); }) };
  };
  const g = criarGesto({}, { criarDetector: espiar });
  res.ligou = await g.ligar();
  const ate = performance.now() + 120000;
  while (res.ligou && ms.length < D + 3 && performance.now() < ate) await new Promise((f) => setTimeout(f, 50));
  g.desligar();
  const medidos = ms.slice(3);
  res.quadros = medidos.length;
  res.detectorMs = medidos.reduce((a, b) => a + b, 0) / Math.max(1, medidos.length);
  res.placa = g.placa;
  await window.__qel.invoke('fim', res);
})();
)JS";
}

}  // namespace

int main(int argc, char** argv) {
    const int respostas = argc > 1 ? std::atoi(argv[1]) : 3000;
    // The page waits for three results more than this, 23 by default, or for two minutes. It looks
    // every 50 ms, so a few extra frames may be averaged in; the printed count is the real one.
    const int quadros_detector = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::string quadros = ler(std::string(QEL_FONTE) + "/frontend/tests/gesto/sequencias/tres-toques.json");
    if (quadros.empty()) { std::fprintf(stderr, "sequência gravada não encontrada em %s\n", QEL_FONTE); return 1; }
    ::setenv("QEL_CAMERA_FALSA", "1", 1);
    auto plat = plataforma::gtk::criar(argc, argv);
    if (!plat) { std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n"); return 1; }
    base::Runtime runtime{base::Runtime::Opcoes{2, 2}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();
    std::optional<nlohmann::json> res;
    // Drives the whole run from two commands: the page's loaded mark starts the script, and `fim`
    // brings the figures back and ends the main loop. Any other command returns false, as not
    // handled here. The captured locals must outlive `rodar()`, since the calls arrive while it
    // runs.
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome == "teste_marca") {
            const auto j = base::json_ler(c.corpo);
            if (j && j->value("msg", "") == "pagina: carregou") plat->webviews().executar("main", roteiro(quadros, respostas, quadros_detector));
            c.resposta->json("null");
            // Every mark is answered, including those that do not start the script.
            return true;
        }
        if (c.nome != "fim") return false;
        // `res` is filled only here, so if the loop ends in another way it stays empty and the
        // check after `rodar()` reports that no answer came.
        res = base::json_ler(c.corpo).value_or(nlohmann::json());
        c.resposta->json("null");
        plat->app().sair(0);
        return true;
    });
    if (!plat->janelas().criar("main", {"Qel", 1280, 800, true, true})) return 1;
    plataforma::OpcoesWebview o;
    o.url = "qel://app/index.html";
    o.interna = true;
    o.capacidades_json = R"({"registroTeste":true})";
    // This label must match the one given to `executar` above, or the script would not reach this
    // page. The window is created first because the webview is placed in it.
    if (!plat->webviews().criar("main", "main", o)) return 1;
    plat->app().rodar();
    runtime.parar();
    // `ligou` is the result of turning the gesture engine on with the real detector. When it is
    // false there are no detector times to compare with, so the raw answer is printed and the run
    // fails.
    if (!res || !res->value("ligou", false)) { std::fprintf(stderr, "medição incompleta: %s\n", res ? res->dump().c_str() : "sem resposta"); return 1; }
    const double sem = res->value("semAlvosUs", 0.0), com = res->value("alvos500Us", 0.0), det = res->value("detectorMs", 0.0);
    std::printf("passo da mão, sem alvos:   %.1f µs por resposta (%d respostas)\n", sem, respostas);
    std::printf("passo da mão, 500 alvos:   %.1f µs por resposta\n", com);
    std::printf("detector (%s, câmera falsa do WebKit): %.1f ms por quadro (%d quadros)\n", res->value("placa", "?").c_str(), det,
                res->value("quadros", 0));
    // The step is in microseconds and the detector in milliseconds, hence the division by 1000:
    // 150 µs against 30 ms gives 0.005. With no frames measured the detector's mean is 0, and the
    // ratio prints as 0 instead of dividing by it.
    std::printf("passo com 500 alvos / detector: %.4f (meta: abaixo de 0,1)\n", det > 0 ? com / 1000.0 / det : 0.0);
    return 0;
}
