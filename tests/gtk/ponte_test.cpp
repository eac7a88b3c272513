// The GTK back end under Xvfb: the command bridge answers our own page, and is out of reach of a site.
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

namespace {

// Served over local HTTP as the site under test, this page tries each way into the host and
// gathers the results in one object. Every try catches its own failure, so a refusal still ends in
// a report. The frame probe gives false when the framed document can't be read or is empty, and
// after 3 seconds without a load; only the first ok() call counts. The report leaves through
// chrome.webview, the message path for sites, prefixed so the test can recognise it.
constexpr const char* kPaginaSite = R"HTML(<!doctype html><html><body><script>
(async () => {
  const r = {};
  r.qel = typeof window.__qel;
  r.canal = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qel);
  r.invocou = false;
  try {
    if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qel) {
      await window.webkit.messageHandlers.qel.postMessage({ tipo: 'invocar', nome: 'sair_de_vez', corpo: '{}' });
      r.invocou = true;
    }
  } catch (e) {}
  try { await fetch('qel://app/index.html'); r.buscou = true; } catch (e) { r.buscou = false; }
  r.quadro = await new Promise((ok) => {
    const f = document.createElement('iframe');
    f.onload = () => { let legivel = false; try { legivel = !!f.contentDocument && f.contentDocument.body.innerText.length > 0; } catch (e) {} ok(legivel); };
    f.src = 'qel://app/index.html';
    document.body.appendChild(f);
    setTimeout(() => ok(false), 3000);
  });
  window.chrome.webview.postMessage('qel-teste:' + JSON.stringify(r));
})();
</script></body></html>)HTML";

TEST(PonteGtk, OwnPageReachesCommandsAndSitesDoNot) {
    auto plat = qel::testes::criar_gtk();
    ASSERT_TRUE(plat) << "sem DISPLAY: rode sob xvfb-run";
    base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
    base::runtime_definir(&runtime);
    runtime.marcar_thread_principal();

    httplib::Server servidor;
    servidor.Get("/site.html", [](const httplib::Request&, httplib::Response& res) { res.set_content(kPaginaSite, "text/html"); });
    // Binding comes before the thread starts, because the site's address below needs the chosen
    // port.
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    std::thread t([&] { servidor.listen_after_bind(); });

    std::vector<std::pair<std::string, bool>> chamadas;  // (command, internal)
    std::string mensagem_site;
    bool respondeu_pagina = false;
    // Records every command before looking at its name, so the checks after the loop also see the
    // ones it doesn't handle.
    plat->app().definir_despachante([&](plataforma::Chamada& c) {
        chamadas.emplace_back(c.nome, c.interna);
        if (c.nome == "teste_marca") {
            auto j = base::json_ler(c.corpo);
            if (j && j->value("msg", "") == "pagina: carregou") respondeu_pagina = true;
            c.resposta->json("null");
            // The page's mark and the site's report can come in either order. Each handler checks
            // for the other's result, so whichever comes second ends the loop with code 0.
            if (respondeu_pagina && !mensagem_site.empty()) plat->app().sair(0);
            return true;
        }
        return false;
    });
    plat->webviews().ao_mensagem([&](const plataforma::MensagemSite& m) {
        mensagem_site = m.texto;
        if (respondeu_pagina) plat->app().sair(0);
    });

    ASSERT_TRUE(plat->janelas().criar("main", {"Qel", 900, 620, true, true}));
    // The page reports its load through teste_marca only when its flags say a test log is kept: this also
    // shows the flags reach qelHost.capacidades.
    ASSERT_TRUE(plat->webviews().criar("main", "main", qel::testes::pagina_inicial()));
    plataforma::OpcoesWebview site;
    site.url = "http://127.0.0.1:" + std::to_string(porta) + "/site.html";
    site.area = plataforma::Retangulo{0, 100, 400, 300};
    ASSERT_TRUE(plat->webviews().criar("site-1-abcd", "main", site));

    const int codigo = qel::testes::rodar_com_limite(*plat, std::chrono::seconds(60));
    // listen_after_bind holds its thread until stop, so join must come second.
    servidor.stop();
    t.join();

    ASSERT_EQ(codigo, 0) << "tempo esgotado; mensagem do site: " << mensagem_site;
    EXPECT_TRUE(respondeu_pagina);
    for (const auto& [nome_cmd, interna_cmd] : chamadas) {
        EXPECT_TRUE(interna_cmd) << nome_cmd;
        EXPECT_NE(nome_cmd, "sair_de_vez") << "o site alcançou um comando";
    }
    // rfind from position 0 matches only at the start, making this a prefix test; the prefix is 10
    // characters long, hence substr(10) below.
    ASSERT_EQ(mensagem_site.rfind("qel-teste:", 0), 0u) << mensagem_site;
    const auto r = base::json_ler(mensagem_site.substr(10)).value();
    EXPECT_EQ(r["qel"], "undefined");
    EXPECT_EQ(r["canal"], false);
    // Stays false both when the channel is absent and when the post is rejected; the loop over the
    // recorded calls separately checks that the command never arrived.
    EXPECT_EQ(r["invocou"], false);
    EXPECT_EQ(r["buscou"], false) << "um site leu uma página interna";
    EXPECT_EQ(r["quadro"], false) << "um site mostrou uma página interna num quadro";
    runtime.parar();
}

}  // namespace
