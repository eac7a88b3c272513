// 3D head tracking in the real WebKitGTK back end under Xvfb, on WebKit's mock camera (QEL_CAMERA_FALSA): the
// shell page's 3D script cannot run the face model in a worker there, so it goes through the hidden detector
// webview, whose face model answers camera frames (no face in the mock picture). Hand control switched on
// meanwhile shares that detector (one page, both get answers); switching 3D off leaves hand control running, and
// once both are off the detector, and with it the camera, is gone. For a while the detector's camera picture is
// replaced by a photo of a face (rosto.jpg, beside this file) that then moves to the left: the head position
// reaches the back end through tres_d_cabeca. And the back end passes the head on only to a site tab on screen
// whose page shows a 3D photo, while the 3D mode is on: a site with no photo that sets the page function hears
// nothing, on the stage, out of sight or in a popup.
#include "abas/comandos.hpp"
#include "app_gtk.hpp"
#include "base/base64.hpp"
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "criar.hpp"
#include "espia.hpp"
#include "lib/principal_esperar.hpp"
#include "lib/processo.hpp"
#include "profundidade/ajustes.hpp"
#include "tests/comum/caminhos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs in the shell page once it has loaded. Every user's port of the shared detector is watched; each stage
// ends with a teste_marca that the test answers once it has looked at the back end (the detector's webview).
constexpr const char* kRoteiro = R"JS((async () => {
  const r = { rotas: [], etapas: {} };
  const vistos = {};
  const original = window.portaDoDetector;
  window.portaDoDetector = (quem) => {
    r.rotas.push(quem);
    const p = original(quem);
    vistos[quem] = vistos[quem] || [];
    return {
      enviar: (m) => p.enviar(m), aoFalhar: (fn) => p.aoFalhar(fn), encerrar: () => p.encerrar(),
      aoResponder: (fn) => p.aoResponder((m) => {
        vistos[quem].push({ tipo: m.tipo, modo: m.modo, rostos: m.rostos, maos: m.maos, ms: m.ms, nome: m.nome });
        fn(m);
      }),
    };
  };
  const resultados = (quem) => (vistos[quem] || []).filter((m) => m.tipo === 'resultado');
  const esperar = async (cond, ms) => {
    const ate = performance.now() + ms;
    while (!cond() && performance.now() < ate) await new Promise((f) => setTimeout(f, 100));
    return cond();
  };
  const marcar = (msg) => window.__qel.invoke('teste_marca', { msg });
  const ATIVO = { ligado: true, forca: 50, definido: true, modo: true, depurar: false };
  try {
    // 1. 3D on: head tracking alone.
    window.__qel3dAjustes(ATIVO);
    r.etapas.cabeca = await esperar(() => resultados('cabeca').length >= 3, 120000);
    r.cabeca = (vistos.cabeca || []).slice(0, 2).map((m) => m.tipo + (m.modo ? ':' + m.modo : ''));
    r.rostos = resultados('cabeca').slice(0, 3).map((m) => m.rostos);
    r.botao = document.getElementById('botao3d').className;
    await marcar('cabeca: sozinha');
    // 2. Hand control comes on: the same detector answers both.
    const g = criarGesto({});
    r.maoOk = await g.ligar();
    const nCabeca = resultados('cabeca').length;
    r.etapas.juntas = await esperar(() => resultados('mao').length >= 3 && resultados('cabeca').length >= nCabeca + 3, 120000);
    r.maos = resultados('mao').slice(0, 3).map((m) => m.maos);
    await marcar('cabeca: com a mao');
    // 3. 3D off: hand control goes on reading.
    window.__qel3dAjustes({ ...ATIVO, modo: false });
    const nMao = resultados('mao').length;
    const cabecaParou = resultados('cabeca').length;
    r.etapas.soMao = await esperar(() => resultados('mao').length >= nMao + 3, 60000);
    r.cabecaDepois = resultados('cabeca').length - cabecaParou;
    await marcar('cabeca: so a mao');
    // 4. Hand control off as well: nothing uses the camera.
    g.desligar();
    await marcar('cabeca: nada');
    // 5. 3D alone once more, then off.
    const nDeNovo = resultados('cabeca').length;
    const vistosAntes = (vistos.cabeca || []).length;
    window.__qel3dAjustes(ATIVO);
    r.etapas.deNovo = await esperar(() => resultados('cabeca').length >= nDeNovo + 2, 120000);
    // What the head's port heard meanwhile and the notice on screen: a failed stage says where it stopped.
    r.deNovoVistos = [...new Set((vistos.cabeca || []).slice(vistosAntes).map((m) => m.tipo + (m.modo ? ':' + m.modo : '') + (m.nome ? ':' + m.nome : '')))];
    r.deNovoAviso = document.getElementById('aviso')?.textContent || '';
    window.__qel3dAjustes({ ...ATIVO, modo: false });
    await marcar('cabeca: nada');
  } catch (e) { r.excecao = String(e); }
  // How long the face model took per frame (the detector's own measure), for the test's output.
  const ms = resultados('cabeca').map((m) => m.ms).filter(Number.isFinite).sort((a, b) => a - b);
  r.msFace = ms.length ? { n: ms.length, mediana: ms[Math.floor(ms.length / 2)], maior: ms[ms.length - 1] } : null;
  await marcar('cabeca: fim ' + JSON.stringify(r));
})();)JS";

// Runs in the detector page: every frame copied from its camera becomes a 320 × 240 picture of the face photo,
// drawn window.__deslocRosto pixels to the side (0 at first), instead of the mock camera's pattern, until
// window.__pararRosto() is called. The camera itself still paces the frames.
std::string roteiro_rosto(const std::string& jpeg_base64) {
    return R"JS((async () => {
  const bin = atob(')JS" + jpeg_base64 + R"JS(');
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  const original = window.createImageBitmap.bind(window);
  const foto = await original(new Blob([bytes], { type: 'image/jpeg' }));
  const tela = document.createElement('canvas');
  tela.width = 320;
  tela.height = 240;
  const g = tela.getContext('2d');
  const video = document.getElementById('camera');
  window.__pararRosto = () => { window.createImageBitmap = original; };
  window.createImageBitmap = (fonte, ...resto) => {
    if (fonte !== video) return original(fonte, ...resto);
    g.fillStyle = '#777';
    g.fillRect(0, 0, 320, 240);
    g.drawImage(foto, window.__deslocRosto || 0, 0);
    return original(tela);
  };
})();)JS";
}

std::string ler_arquivo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

struct Relato {
    std::optional<nlohmann::json> fim;
    std::optional<std::string> foto;
    std::map<std::string, std::vector<bool>> detector;  // stage → whether the detector webview existed
    std::vector<std::pair<double, double>> cabecas;     // tres_d_cabeca calls while the face was shown
    bool rosto_mostrado = false;
    bool rosto_movido = false;
    std::string ultima_marca;  // where the page was when time ran out
};

Relato rodar() {
    Relato relato;
    auto plat = qel::testes::criar_gtk();
    if (!plat) return relato;
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();
    // Answers a stage's mark once `pronto` holds, or 60 s have passed; then records whether the detector webview
    // existed. The detector's close runs after the page's last request, hence the wait.
    using Relogio = std::chrono::steady_clock;
    std::function<void(std::shared_ptr<plataforma::Resposta>, std::string, std::function<bool()>, Relogio::time_point)> verificar;
    verificar = [&](std::shared_ptr<plataforma::Resposta> resposta, std::string etapa, std::function<bool()> pronto, Relogio::time_point inicio) {
        if (pronto() || Relogio::now() - inicio > std::chrono::seconds(60)) {
            relato.detector[etapa].push_back(plat->webviews().existe("gesto-detector"));
            resposta->json("null");
            return;
        }
        std::thread([&, resposta, etapa, pronto, inicio] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            plat->app().postar([&, resposta, etapa, pronto, inicio] { verificar(resposta, etapa, pronto, inicio); });
        }).detach();
    };
    auto responder_quando = [&](plataforma::Chamada& c, const std::string& etapa, std::function<bool()> pronto) {
        verificar(std::shared_ptr<plataforma::Resposta>(std::move(c.resposta)), etapa, std::move(pronto), Relogio::now());
    };
    const auto detector_existe = [&] { return plat->webviews().existe("gesto-detector"); };
    const auto detector_fechado = [&] { return !plat->webviews().existe("gesto-detector"); };
    const std::string rosto = base::base64_codificar(ler_arquivo(std::filesystem::path(::qel::testes::fonte()) / "tests/gtk/rosto.jpg"));
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        if (c.nome == "tres_d_cabeca") {
            const auto j = base::json_ler(c.corpo);
            c.resposta->json("null");
            if (!j || !relato.rosto_mostrado) return true;
            relato.cabecas.emplace_back(j->value("x", 0.0), j->value("y", 0.0));
            // The first face became the centre: now the face moves to the left of the picture.
            if (!relato.rosto_movido) {
                relato.rosto_movido = true;
                plat->webviews().executar("gesto-detector", "window.__deslocRosto = -40;");
            }
            return true;
        }
        if (c.nome != "teste_marca") return false;
        const auto j = base::json_ler(c.corpo);
        const std::string msg = j ? j->value("msg", "") : "";
        relato.ultima_marca = msg;
        if (msg == "pagina: carregou") {
            c.resposta->json("null");
            plat->webviews().executar("main", kRoteiro);
        } else if (msg == "cabeca: sozinha") {
            // The picture of the page with 3D on, once the mark's answer is on its way.
            plat->webviews().capturar("main", [&](std::optional<std::string> png) {
                plat->app().postar([&, png = std::move(png)] { relato.foto = png; });
            });
            // Then the face photo instead of the mock camera, until a head position well off the centre came.
            relato.rosto_mostrado = !rosto.empty() && plat->webviews().executar("gesto-detector", roteiro_rosto(rosto));
            responder_quando(c, msg, [&] {
                for (const auto& [x, y] : relato.cabecas) {
                    if (x <= 0.2) continue;
                    // Back to the mock camera: the hand model is not to look at the photo.
                    plat->webviews().executar("gesto-detector", "window.__pararRosto && window.__pararRosto();");
                    return true;
                }
                return false;
            });
        } else if (msg == "cabeca: com a mao" || msg == "cabeca: so a mao") {
            responder_quando(c, msg, detector_existe);
        } else if (msg == "cabeca: nada") {
            responder_quando(c, msg, detector_fechado);
        } else if (msg.starts_with("cabeca: fim ")) {
            c.resposta->json("null");
            relato.fim = base::json_ler(msg.substr(12)).value_or(nlohmann::json());
            plat->app().postar([&] {
                // The last stage closed the detector before this mark was answered; look once more.
                relato.detector["depois"].push_back(plat->webviews().existe("gesto-detector"));
                plat->app().sair(0);
            });
        } else {
            c.resposta->json("null");
        }
        return true;
    });
    EXPECT_TRUE(plat->janelas().criar("main", {"Qel", 1000, 700, true, true}));
    EXPECT_TRUE(plat->webviews().criar("main", "main", qel::testes::pagina_inicial()));
    (void)qel::testes::rodar_com_limite(*plat, std::chrono::seconds(240));
    runtime.parar();
    return relato;
}

TEST(CabecaGtk, RostoPeloDetectorPartilhadoComAMaoESemCameraNoFim) {
    ::setenv("QEL_CAMERA_FALSA", "1", 1);
    const Relato relato = rodar();
    ::unsetenv("QEL_CAMERA_FALSA");
    ASSERT_TRUE(relato.fim) << "a página não relatou (sem DISPLAY, ou tempo esgotado); última marca: " << relato.ultima_marca;
    const auto& r = *relato.fim;
    SCOPED_TRACE(r.dump());
    EXPECT_FALSE(r.contains("excecao"));
    // The worker has no WebGL here: head tracking asked the detector page, which opened the camera and started
    // the face model for it.
    ASSERT_FALSE(r["rotas"].empty());
    EXPECT_EQ(r["rotas"][0], "cabeca");
    EXPECT_EQ(r["cabeca"], nlohmann::json::array({"camera", "pronto:rosto"}));
    EXPECT_TRUE(r["etapas"].value("cabeca", false)) << "o detector não respondeu quadros para a cabeça";
    // WebKit's mock camera shows a test pattern: no face in it.
    ASSERT_EQ(r["rostos"].size(), 3u);
    for (const auto& m : r["rostos"]) EXPECT_TRUE(m.is_null()) << m.dump();
    EXPECT_NE(r.value("botao", "").find("maoLigada"), std::string::npos);
    // The face photo: its first sight is the centre, and moved to the left of the picture the head goes right
    // (the picture is mirrored), by about (40 / 320) × 8 = 1 once the face model's smoothing has caught up.
    ASSERT_TRUE(relato.rosto_mostrado);
    ASSERT_FALSE(relato.cabecas.empty()) << "o rosto da foto não chegou como cabeça";
    EXPECT_NEAR(relato.cabecas.front().first, 0.0, 1e-6);
    EXPECT_NEAR(relato.cabecas.front().second, 0.0, 1e-6);
    double maior = 0;
    for (const auto& [x, y] : relato.cabecas) {
        maior = std::max(maior, x);
        EXPECT_LE(std::abs(y), 0.5) << "a foto só andou para o lado";
    }
    EXPECT_GT(maior, 0.2) << "a cabeça não seguiu o rosto";
    std::printf("cabeca: %zu posições com o rosto da foto, a maior x = %.3f\n", relato.cabecas.size(), maior);
    if (r["msFace"].is_object())
        std::printf("cabeca: modelo do rosto por quadro: mediana %.1f ms, maior %.1f ms, em %d quadros\n",
                    r["msFace"].value("mediana", 0.0), r["msFace"].value("maior", 0.0), r["msFace"].value("n", 0));
    EXPECT_LE(maior, 1.5);
    // Hand control shares the same detector: both get answers, and no second page was made for it.
    EXPECT_TRUE(r.value("maoOk", false));
    EXPECT_TRUE(r["etapas"].value("juntas", false)) << "a mão e a cabeça não receberam respostas juntas";
    for (const auto& m : r["maos"]) EXPECT_TRUE(m.is_null()) << m.dump();
    EXPECT_EQ(r["rotas"], nlohmann::json::array({"cabeca", "mao", "cabeca"}));
    // 3D off: the head gets nothing more (a frame in flight may still land), the hand goes on.
    EXPECT_TRUE(r["etapas"].value("soMao", false));
    EXPECT_LE(r.value("cabecaDepois", 99), 1);
    EXPECT_TRUE(r["etapas"].value("deNovo", false)) << "o 3D ligado de novo não voltou a receber quadros";
    const auto etapa = [&](const char* nome) { return relato.detector.count(nome) ? relato.detector.at(nome) : std::vector<bool>{}; };
    EXPECT_EQ(etapa("cabeca: sozinha"), std::vector<bool>{true});
    EXPECT_EQ(etapa("cabeca: com a mao"), std::vector<bool>{true});
    EXPECT_EQ(etapa("cabeca: so a mao"), std::vector<bool>{true});
    EXPECT_EQ(etapa("cabeca: nada"), (std::vector<bool>{false, false})) << "a câmera ficou aberta com tudo desligado";
    EXPECT_EQ(etapa("depois"), std::vector<bool>{false});
    ASSERT_TRUE(relato.foto && relato.foto->size() > 1000) << "sem foto da página com o 3D ligado";
    std::filesystem::create_directories("capturas");
    std::ofstream("capturas/cabeca-3d-ligado.png", std::ios::binary) << *relato.foto;
    std::printf("captura: %s/capturas/cabeca-3d-ligado.png\n", std::filesystem::current_path().c_str());
    std::printf("cabeca: relato da página: %s\n", r.dump().c_str());
}

// A site with no photo that would take the head for itself: its own page function (the tab's 3D script has made
// that one fixed, so only the popup's takes) counts the positions it hears in the page's title. A popup it opens
// does the same.
constexpr const char* kEspia = R"HTML(<!doctype html><title>cabeca 0</title><body><script>
let ouvidas = 0;
window.__qel3dCabeca = () => { document.title = 'cabeca ' + ++ouvidas; };
</script></body>)HTML";

TEST(CabecaGtk, ACabecaSoVaiParaAAbaNaTelaComO3dLigado) {
    auto t = qel::testes::AppGtk::criar("cabeca_abas_gtk");
    ASSERT_TRUE(t) << "sem DISPLAY: rode sob xvfb-run";
    auto& plat = t->plat;
    auto& app = t->app;
    t->servidor.Get("/espia.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kEspia, "text/html"); });
    t->servir();
    const std::string espia = t->endereco("/espia.html");
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    constexpr int kCabecas = 20;
    constexpr std::array<const char*, 3> kPaginas{"site-1-aaaa", "site-2-bbbb", "janela-site-0"};
    const auto no_principal = [&](auto fn) { return qel::no_principal_ate(app, std::chrono::seconds(10), fn); };
    const auto titulo = [&](const char* rotulo) {
        return no_principal([&] { return plat.webviews().titulo(rotulo); }).value_or(std::nullopt).value_or("");
    };
    // Each page's title once it ends with `fim` (or what it is when the wait runs out).
    const auto titulos_ao_fim = [&](const std::string& fim) {
        std::map<std::string, std::string> r;
        for (const char* rotulo : kPaginas) {
            const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!titulo(rotulo).ends_with(fim) && std::chrono::steady_clock::now() < prazo)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            r[rotulo] = titulo(rotulo);
        }
        return r;
    };
    // The head positions, then a mark each page runs after them (scripts run in order in a page).
    const auto cabecas = [&](const char* marca) {
        no_principal([&] {
            for (int i = 0; i < kCabecas; ++i) qel::profundidade::tres_d_cabeca(app, 0.01f * i, -0.5f);
            for (const char* r : kPaginas) (void)plat.webviews().executar(r, std::string("document.title += ' ") + marca + "'");
            return true;
        });
        return titulos_ao_fim(std::string(" ") + marca);
    };
    std::string falha;
    std::map<std::string, std::string> carregadas, ligado, desligado;
    const int codigo = qel::testes::rodar_roteiro(plat, [&] {
        [&] {
            // One tab on the stage, one placed out of sight as the shell keeps the others.
            for (auto [rotulo, x] : {std::pair{"site-1-aaaa", 0.0}, std::pair{"site-2-bbbb", -20000.0}}) {
                auto r = qel::abas::aba_criar_webview(app, {rotulo, espia, {x, 0, 600, 400}, std::nullopt, false});
                if (!r) return void(falha = "aba_criar: " + r.error());
            }
            no_principal([&] {
                return plat.webviews().executar("site-1-aaaa", "window.open('" + espia + "', '_blank', 'width=300,height=200')");
            });
            carregadas = titulos_ao_fim("cabeca 0");
            // 3D on: no page shows a 3D photo, so none hears a position (the tab on the stage neither).
            qel::processo(app).tres_d_recurso = true;
            qel::processo(app).tres_d_ligado = true;
            ligado = cabecas("ligado");
            // 3D off: nobody.
            qel::processo(app).tres_d_ligado = false;
            desligado = cabecas("desligado");
        }();
    }, std::chrono::seconds(120));

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "");
    for (const char* r : kPaginas) ASSERT_EQ(carregadas[r], "cabeca 0") << "não carregou: " << r;
    // regression: the tab on the stage heard every position though its page shows no 3D photo.
    EXPECT_EQ(ligado["site-1-aaaa"], "cabeca 0 ligado") << "a page with no 3D photo heard the head";
    EXPECT_EQ(ligado["site-2-bbbb"], "cabeca 0 ligado") << "a tab out of sight heard the head";
    EXPECT_EQ(ligado["janela-site-0"], "cabeca 0 ligado") << "a popup heard the head";
    EXPECT_EQ(desligado["site-1-aaaa"], "cabeca 0 ligado desligado");
    EXPECT_EQ(desligado["site-2-bbbb"], "cabeca 0 ligado desligado");
    EXPECT_EQ(desligado["janela-site-0"], "cabeca 0 ligado desligado");
}

}  // namespace
