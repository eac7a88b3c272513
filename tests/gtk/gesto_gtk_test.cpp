// Hand control in the real WebKitGTK back end under Xvfb: the shell page's engine opens the camera (WebKit's mock
// camera, QEL_CAMERA_FALSA) through the hidden detector webview, whose landmark models load from the npm package
// files of the asset table and answer camera frames (no hand in the mock picture); switching off closes the
// detector. Without any camera, switching on fails and says so in Portuguese, whatever WebKit's own error says.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

// Runs in the shell page once it has loaded: switches the engine on over the default detector port (watching
// its answers), waits for three frames' results, switches off, and reports everything through teste_marca.
constexpr const char* kRoteiro = R"JS((async () => {
  const r = { avisos: [], respostas: [], ms: [], maos: [] };
  const espiar = () => {
    const p = criarDetectorWebview();
    return {
      enviar: (m) => p.enviar(m), aoFalhar: (fn) => p.aoFalhar(fn), encerrar: () => p.encerrar(),
      aoResponder: (fn) => p.aoResponder((m) => {
        r.respostas.push(m.tipo);
        if (m.tipo === 'resultado') { r.ms.push(m.ms); r.maos.push(m.maos); }
        fn(m);
      }),
    };
  };
  const g = criarGesto({ aoAviso: (t) => r.avisos.push(t) }, { criarDetector: espiar });
  try {
    r.ok = await g.ligar();
    r.placa = g.placa;
    const ate = performance.now() + 60000;
    while (r.ok && r.ms.length < 3 && performance.now() < ate) await new Promise((f) => setTimeout(f, 100));
    r.ligadoAntes = g.estaLigado();
    if (r.ok) {
      // The ring stays shown while hand control is on (drawn at the display rate, which a loaded machine can
      // delay): once it is, the back end takes a picture of the page.
      const anel = document.getElementById('cursor');
      const ate2 = performance.now() + 20000;
      while (!anel.classList.contains('ligado') && performance.now() < ate2) await new Promise((f) => setTimeout(f, 100));
      r.anel = anel.className;
      await window.__qel.invoke('teste_marca', { msg: 'gesto: foto' });
      await new Promise((f) => setTimeout(f, 1500));
    }
    g.desligar();
    r.ligadoDepois = g.estaLigado();
  } catch (e) { r.excecao = String(e); }
  // The hand button the way a user presses it: with no camera it must stay off and say why.
  if (!r.ok) {
    localStorage.setItem('qel_mao_oferecida_v1', '1');
    document.getElementById('botaoMao').click();
    const ate = performance.now() + 30000;
    while (!/^Não (consegui|achei)/.test(document.getElementById('aviso').textContent) && performance.now() < ate) await new Promise((f) => setTimeout(f, 100));
    r.botaoAviso = document.getElementById('aviso').textContent;
    r.botaoLigado = document.getElementById('botaoMao').classList.contains('maoLigada');
  }
  await window.__qel.invoke('teste_marca', { msg: 'gesto: ' + JSON.stringify(r) });
})();)JS";

struct Relato {
    std::optional<nlohmann::json> gesto;
    std::optional<std::string> foto;  // PNG of the page while on
    bool detector_existia = false;
    bool detector_existe_depois = true;
};

Relato rodar_roteiro_gesto() {
    Relato relato;
    auto plat = qel::testes::criar_gtk();
    if (!plat) return relato;
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome != "teste_marca") return false;
        const auto j = base::json_ler(c.corpo);
        const std::string msg = j ? j->value("msg", "") : "";
        c.resposta->json("null");
        if (msg == "gesto: foto") {
            plat->webviews().capturar("main", [&](std::optional<std::string> png) {
                plat->app().postar([&, png = std::move(png)] { relato.foto = png; });
            });
        } else if (msg == "pagina: carregou") {
            plat->webviews().executar("main", kRoteiro);
        } else if (msg.starts_with("gesto: ")) {
            relato.gesto = base::json_ler(msg.substr(7)).value_or(nlohmann::json());
            // The page closes the detector after it answered its last request: give the close a moment.
            plat->app().postar([&] {
                relato.detector_existia = true;
                std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                    plat->app().postar([&] {
                        relato.detector_existe_depois = plat->webviews().existe("gesto-detector");
                        plat->app().sair(0);
                    });
                }).detach();
            });
        }
        return true;
    });
    EXPECT_TRUE(plat->janelas().criar("main", {"Qel", 1000, 700, true, true}));
    EXPECT_TRUE(plat->webviews().criar("main", "main", qel::testes::pagina_inicial()));
    (void)qel::testes::rodar_com_limite(*plat, std::chrono::seconds(150));
    runtime.parar();
    return relato;
}

TEST(GestoGtk, LigarAbreACameraEODetectorRespondeQuadros) {
    ::setenv("QEL_CAMERA_FALSA", "1", 1);
    const Relato relato = rodar_roteiro_gesto();
    ::unsetenv("QEL_CAMERA_FALSA");
    ASSERT_TRUE(relato.gesto) << "a página não relatou (sem DISPLAY, ou tempo esgotado)";
    const auto& r = *relato.gesto;
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r.value("ok", false), true);
    EXPECT_EQ(r["avisos"], nlohmann::json::array({"Ligando a câmera...", "Preparando o reconhecimento de mão...", "Aponte a mão para a câmera"}));
    EXPECT_EQ(r.value("placa", ""), "CPU");
    ASSERT_GE(r["ms"].size(), 3u);
    for (const auto& ms : r["ms"]) EXPECT_GT(ms.get<double>(), 0.0);
    // WebKit's mock camera shows a test pattern: no hand in it.
    for (const auto& m : r["maos"]) EXPECT_TRUE(m.is_null()) << m.dump();
    EXPECT_EQ(r["respostas"][0], "camera");
    EXPECT_EQ(r["respostas"][1], "pronto");
    EXPECT_EQ(r.value("ligadoAntes", false), true);
    EXPECT_EQ(r.value("ligadoDepois", true), false);
    EXPECT_FALSE(relato.detector_existe_depois) << "desligar deixou o detector aberto";
    EXPECT_NE(r.value("anel", "").find("ligado"), std::string::npos);
    ASSERT_TRUE(relato.foto && relato.foto->size() > 1000) << "sem foto da página ligada";
    std::filesystem::create_directories("capturas");
    std::ofstream("capturas/gesto-ligado.png", std::ios::binary) << *relato.foto;
    std::printf("captura: %s/capturas/gesto-ligado.png\n", std::filesystem::current_path().c_str());
    std::printf("gesto: tempo de deteccao por quadro (ms):");
    for (const auto& ms : r["ms"]) std::printf(" %.1f", ms.get<double>());
    std::printf("\n");
}

// regression: the user read WebKit's English ("Não consegui ligar a câmera: Invalid constraint").
TEST(GestoGtk, SemCameraLigarFalhaDizendoQueNaoHaCamera) {
    ::unsetenv("QEL_CAMERA_FALSA");
    const Relato relato = rodar_roteiro_gesto();
    ASSERT_TRUE(relato.gesto) << "a página não relatou (sem DISPLAY, ou tempo esgotado)";
    const auto& r = *relato.gesto;
    SCOPED_TRACE(r.dump());
    EXPECT_EQ(r.value("ok", true), false);
    ASSERT_EQ(r["avisos"].size(), 2u);
    EXPECT_EQ(r["avisos"][1], "Não achei nenhuma câmera neste computador");
    EXPECT_EQ(r.value("ligadoAntes", true), false);
    EXPECT_FALSE(relato.detector_existe_depois);
    EXPECT_EQ(r.value("botaoAviso", ""), "Não achei nenhuma câmera neste computador");
    EXPECT_EQ(r.value("botaoLigado", true), false) << "o botão ficou ligado sem câmera";
}

}  // namespace
