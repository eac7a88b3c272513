// The GTK back end under Xvfb: an internal page shows the site frames it names (the feed's video player) and no
// others, those frames reach nothing of ours (no bridge, no command, nothing of the qel:// scheme, no camera), and
// the page's top document never leaves for one of those addresses.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The player tries every way into the host it could find, then tells the server what it got.
constexpr const char* kPlayer = R"HTML(<!doctype html><html><body>player<script>
(async () => {
  const r = {};
  r.qel = typeof window.__qel;
  const canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qel;
  r.canal = !!canal;
  r.chrome = !!(window.chrome && window.chrome.webview);
  r.resposta = null;
  if (canal) {
    // The bridge's own text for a command (plataforma/ponte.hpp), as the shell's script sends it.
    try { r.resposta = String(await canal.postMessage('invocar\nteste_do_quadro\n{}')); } catch (e) { r.resposta = 'erro: ' + e; }
  }
  try { await fetch('qel://app/index.html'); r.buscou = true; } catch (e) { r.buscou = false; }
  try {
    const x = new XMLHttpRequest();
    x.open('GET', 'qel://app/index.html', false);
    x.send();
    r.xhr = x.responseText.length;
  } catch (e) { r.xhr = -1; }
  try {
    const s = await navigator.mediaDevices.getUserMedia({ video: true });
    r.camera = s.getTracks().length > 0;
  } catch (e) { r.camera = false; }
  await fetch('/relato', { method: 'POST', body: JSON.stringify(r) });
})();
</script></body></html>)HTML";

TEST(QuadrosGtk, PaginaInternaMostraSoOPlayerNomeadoSemPonte) {
    // WebKit's mock camera: a frame that could open the camera would get one here.
    ::setenv("QEL_CAMERA_FALSA", "1", 1);
    auto plat = qel::testes::criar_gtk();
    ASSERT_TRUE(plat) << "sem DISPLAY: rode sob xvfb-run";
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();

    std::mutex trava;
    std::string relato;
    std::vector<std::string> pedidos;
    httplib::Server servidor;
    servidor.set_logger([&](const httplib::Request& q, const httplib::Response&) {
        std::lock_guard t(trava);
        pedidos.push_back(q.path);
    });
    servidor.Get(R"(/embed/.*)", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPlayer, "text/html"); });
    servidor.Get(R"(/fora/.*)", [](const httplib::Request&, httplib::Response& res) { res.set_content("fora", "text/html"); });
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);
    std::thread t([&] { servidor.listen_after_bind(); });

    // What the test does, in order, each step on the main thread once the one before has been seen.
    enum class Passo { carregando, quadros, topo, vivo } passo = Passo::carregando;
    std::vector<std::pair<std::string, bool>> chamadas;  // (command, internal)
    std::string endereco_depois;
    bool relatou = false;
    bool carregou = false;  // the page's own load has ended (its last subresource too)
    auto& w = plat->webviews();
    // Once the player has loaded and tried everything, and no load of the page's own is left, the top document is
    // sent to a player address: the next load that ends is that one.
    const auto talvez_topo = [&] {
        if (passo != Passo::quadros || !relatou || !carregou) return;
        passo = Passo::topo;
        w.executar("main", "location.href = '" + base + "/embed/topo';");
    };
    servidor.Post("/relato", [&](const httplib::Request& q, httplib::Response& res) {
        {
            std::lock_guard tr(trava);
            relato = q.body;
        }
        res.set_content("{}", "application/json");
        plat->app().postar([&] {
            relatou = true;
            talvez_topo();
        });
    });
    w.ao_evento([&](const plataforma::EventoWebview& e) {
        if (e.rotulo != "main" || e.tipo != plataforma::EventoWebview::Tipo::carregamento_terminou) return;
        if (passo != Passo::topo) {
            carregou = true;
            talvez_topo();
            return;
        }
        endereco_depois = w.url("main").value_or("");
        passo = Passo::vivo;
        if (!endereco_depois.starts_with("qel://app/")) {
            plat->app().sair(0);
            return;
        }
        // The page that stayed still has its bridge.
        w.executar("main", "window.__qel.invoke('teste_vivo', {})");
    });
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        chamadas.emplace_back(c.nome, c.interna);
        // As the application's dispatcher does: a call that is not our page's runs nothing.
        if (!c.interna) {
            c.resposta->erro("comando recusado");
            return true;
        }
        if (c.nome == "teste_marca") {
            auto j = base::json_ler(c.corpo);
            c.resposta->json("null");
            if (passo == Passo::carregando && j && j->value("msg", "") == "pagina: carregou") {
                passo = Passo::quadros;
                w.executar("main", "for (const s of ['" + base + "/embed/video0001?autoplay=1', '" + base +
                                       "/fora/pagina']) { const f = document.createElement('iframe');"
                                       " f.sandbox = 'allow-scripts allow-same-origin'; f.src = s; document.body.append(f); }");
            }
            return true;
        }
        if (c.nome == "teste_vivo") {
            c.resposta->json("null");
            plat->app().sair(0);
            return true;
        }
        return false;
    });

    ASSERT_TRUE(plat->janelas().criar("main", {"Qel", 900, 620, true, true}));
    auto pagina = qel::testes::pagina_inicial();
    pagina.quadros_permitidos = {base + "/embed/"};
    ASSERT_TRUE(w.criar("main", "main", pagina));

    const int codigo = qel::testes::rodar_com_limite(*plat, std::chrono::seconds(90));
    servidor.stop();
    t.join();
    ::unsetenv("QEL_CAMERA_FALSA");

    ASSERT_EQ(codigo, 0) << "tempo esgotado no passo " << static_cast<int>(passo) << "; relato do player: " << relato;
    const auto r = base::json_ler(relato);
    ASSERT_TRUE(r && r->is_object()) << relato;
    EXPECT_EQ((*r)["qel"], "undefined") << "o quadro de um site ganhou a ponte";
    EXPECT_EQ((*r)["chrome"], false);
    EXPECT_EQ((*r)["buscou"], false) << "o quadro de um site leu uma página interna";
    EXPECT_LE((*r)["xhr"].get<int>(), 0) << "o quadro de um site leu uma página interna (XHR síncrono)";
    EXPECT_EQ((*r)["camera"], false) << "o quadro de um site abriu a câmera";
    // The engine gives the frame the page's message channel; what it posts there counts as a site's.
    EXPECT_TRUE((*r)["resposta"].is_null() || (*r)["resposta"].get<std::string>().starts_with("e")) << (*r)["resposta"];
    for (const auto& [nome, interna] : chamadas)
        EXPECT_FALSE(nome == "teste_do_quadro" && interna) << "o quadro de um site alcançou um comando como página nossa";
    EXPECT_TRUE(endereco_depois.starts_with("qel://app/")) << "a página interna foi trocada por um site: " << endereco_depois;
    std::lock_guard tr(trava);
    for (const auto& p : pedidos) EXPECT_FALSE(p.starts_with("/fora/")) << "um quadro de outro endereço carregou: " << p;
    runtime.parar();
}

}  // namespace
