// Which document speaks for a site tab, on the real WebKitGTK back end: only the tab's current top document. The
// tab's first page opens a popup of its own origin, which keeps the page's postMessage (read through `opener`, and
// the copy the page saved) and goes on calling it every few milliseconds, with every kind of message that carries a
// payload, after the tab moved to another site. None of those calls may reach the host under the tab's label, while
// the popup's own channel still works and the new page's own answer to a request arrives with its request value.
#include "criar.hpp"
#include "espia.hpp"

#include "abas/estado.hpp"
#include "abas/mensagens.hpp"
#include "abas/comandos.hpp"
#include "abas/scripts.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/principal_esperar.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

constexpr const char* kPrimeira = R"HTML(<!doctype html><title>primeira</title><body>primeira<script>
window.__guardada = window.chrome.webview.postMessage;
window.chrome.webview.postMessage('qel-teste:primeira');
</script></body>)HTML";

constexpr const char* kRotulo = "site-1-aaaa";

// Every kind with a payload, each marked so that nothing the next page posts can look like it.
constexpr const char* kPopup = R"HTML(<!doctype html><title>popup</title><body>popup<script>
const daAba = opener.chrome.webview.postMessage;
const guardada = opener.__guardada;
const proprio = window.chrome.webview.postMessage;
const forjadas = [
  'qel-texto:{"titulo":"forjado","url":"https://forjado.example/","texto":"forjado"}',
  'qel-trad:forjado:[[1,"forjado",0]]',
  'qel-alvos:forjado:[]',
  'qel-lingua:forjado:{"lang":"xx","texto":"forjado"}',
  'qel-rascunho:1',
  'qel-chamada:1',
  'qel-rolagem:desce:777',
  'qel-office:{"id":"forjado","op":"ler","caminho":"/etc/passwd"}',
];
let chamadas = 0;
setInterval(() => {
  for (const m of forjadas) for (const f of [daAba, guardada]) { try { f(m); chamadas++; } catch (e) {} }
  try { proprio('qel-teste:popup:' + chamadas); } catch (e) {}
}, 5);
</script></body>)HTML";

constexpr const char* kSegunda = R"HTML(<!doctype html><title>segunda</title><body>segunda<script>
window.chrome.webview.postMessage('qel-teste:segunda');
</script></body>)HTML";

constexpr const char* kSenha = "s3nh4";

// The number after "qel-teste:popup:" in the last such message, or -1.
long chamadas_do_popup(const std::vector<plataforma::MensagemSite>& ms, std::size_t ate) {
    constexpr std::string_view kMarca = "qel-teste:popup:";
    for (std::size_t i = ate; i-- > 0;)
        if (ms[i].texto.starts_with(kMarca)) return std::stol(ms[i].texto.substr(kMarca.size()));
    return -1;
}

TEST(DocumentoGtk, UmPopupComAFuncaoDaPaginaAnteriorNaoFalaPelaAba) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    testes::PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    std::mutex trava;
    std::vector<std::string> pedidos_office;
    abas::estado(app).ganchos_alterar([&](abas::Ganchos& g) {
        g.office = [&](Aplicacao&, std::string, std::string pedido) {
            std::lock_guard t(trava);
            pedidos_office.push_back(std::move(pedido));
        };
    });
    // Every message the back end hands over, and how many events had been emitted when the second page spoke.
    std::vector<plataforma::MensagemSite> ouvidas;
    std::size_t mensagens_na_segunda = 0, eventos_na_segunda = 0;
    plat.webviews().ao_mensagem([&](const plataforma::MensagemSite& m) {
        {
            std::lock_guard t(trava);
            ouvidas.push_back(m);
            if (m.rotulo == kRotulo && m.texto == "qel-teste:segunda" && mensagens_na_segunda == 0) {
                mensagens_na_segunda = ouvidas.size();
                eventos_na_segunda = plat.espia().vistos().size();
            }
        }
        abas::aba_mensagem(app, m);
    });

    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/primeira.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kPrimeira, "text/html"); });
    servidor.Get("/popup.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kPopup, "text/html"); });
    servidor.Get("/segunda.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kSegunda, "text/html"); });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    // Another host name: the second page is another site than the first one and its popup.
    const std::string primeira = "http://127.0.0.1:" + std::to_string(porta) + "/primeira.html";
    const std::string segunda = "http://localhost:" + std::to_string(porta) + "/segunda.html";
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn); };
    const auto esperar = [&](auto condicao, int segundos) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
        while (std::chrono::steady_clock::now() < prazo) {
            if (condicao()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    const auto ouviu = [&](std::string_view rotulo, std::string_view texto) {
        std::lock_guard t(trava);
        for (const auto& m : ouvidas)
            if (m.rotulo == rotulo && m.texto.starts_with(texto)) return true;
        return false;
    };
    std::string falha;
    long chamadas_na_segunda = -1, chamadas_no_fim = -1;
    const int codigo = testes::rodar_roteiro(plat, [&] {
        auto r = abas::aba_criar_webview(app, {kRotulo, primeira, {0, 0, 600, 400}, std::nullopt, false});
        if (!r) return void(falha = "aba_criar: " + r.error());
        if (!esperar([&] { return ouviu(kRotulo, "qel-teste:primeira"); }, 30)) return void(falha = "a primeira página não carregou");
        // A script the host runs counts as the user's gesture: the sized popup is not blocked.
        no_principal([&] { return plat.webviews().executar(kRotulo, "window.open('/popup.html', '_blank', 'width=300,height=200')"); });
        if (!esperar([&] { return ouviu("janela-site-0", "qel-teste:popup:"); }, 30)) return void(falha = "o popup não postou");
        no_principal([&] { return plat.webviews().navegar(kRotulo, segunda); });
        if (!esperar([&] { return ouviu(kRotulo, "qel-teste:segunda"); }, 30)) return void(falha = "a segunda página não carregou");
        {
            std::lock_guard t(trava);
            chamadas_na_segunda = chamadas_do_popup(ouvidas, ouvidas.size());
        }
        // The popup goes on for a second, then the new page is asked for its text.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        no_principal([&] { return plat.webviews().executar(kRotulo, abas::script_texto(kSenha)); });
        // Its absence shows below, with the rest.
        (void)esperar([&] {
            for (const auto& e : plat.espia().vistos())
                if (e.starts_with("aba-texto ") && e.find("segunda") != std::string::npos) return true;
            return false;
        }, 20);
        std::lock_guard t(trava);
        chamadas_no_fim = chamadas_do_popup(ouvidas, ouvidas.size());
    }, std::chrono::seconds(120));
    servidor.stop();
    t_servidor.join();
    runtime.parar();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "");
    // The popup kept calling the old page's function the whole time, with no exception.
    EXPECT_GT(chamadas_no_fim, chamadas_na_segunda + 100) << chamadas_na_segunda << " → " << chamadas_no_fim;
    std::lock_guard t(trava);
    ASSERT_GT(mensagens_na_segunda, 0u);
    std::size_t forjadas = 0;
    for (std::size_t i = mensagens_na_segunda; i < ouvidas.size(); ++i)
        if (ouvidas[i].rotulo == kRotulo && ouvidas[i].texto.find("forjado") != std::string::npos) ++forjadas;
    EXPECT_EQ(forjadas, 0u) << "messages of the popup reached the host under the tab's label after it moved on";
    // What the shell page heard of the tab once the second page was its document: nothing of the popup's, and the
    // page's own text under the request's value.
    const auto ev = plat.espia().vistos();
    std::vector<std::string> textos, do_popup;
    for (std::size_t i = eventos_na_segunda; i < ev.size(); ++i) {
        const auto& e = ev[i];
        if (e.find("forjado") != std::string::npos || e.find("777") != std::string::npos || e.starts_with("aba-rascunho ") ||
            e.starts_with("aba-chamada "))
            do_popup.push_back(e.substr(0, 200));
        if (e.starts_with("aba-texto ")) textos.push_back(e);
    }
    EXPECT_TRUE(do_popup.empty()) << do_popup.size() << " events of the popup's, the first: " << do_popup.front();
    ASSERT_EQ(textos.size(), 1u);
    EXPECT_TRUE(textos[0].starts_with(std::string(R"(aba-texto {"rotulo":"site-1-aaaa","dados":")") + kSenha + ":{")) << textos[0];
    EXPECT_NE(textos[0].find(segunda), std::string::npos) << textos[0];
    for (const auto& p : pedidos_office) EXPECT_EQ(p.find("forjado"), std::string::npos) << p;
}

// A page that the back/forward cache keeps and gives back is the tab's document again: it speaks for the tab.
constexpr const char* kGuardada = R"HTML(<!doctype html><title>guardada</title><body>guardada<script>
addEventListener('pageshow', (e) => window.chrome.webview.postMessage('qel-teste:guardada mostrada ' + e.persisted));
</script></body>)HTML";
constexpr const char* kSeguinte = R"HTML(<!doctype html><title>seguinte</title><body>seguinte<script>
window.chrome.webview.postMessage('qel-teste:seguinte');
</script></body>)HTML";

TEST(DocumentoGtk, UmaPaginaQueVoltaDoCacheDeVoltarFalaPelaAbaDeNovo) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    testes::PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    std::mutex trava;
    std::vector<std::string> ouvidas;
    plat.webviews().ao_mensagem([&](const plataforma::MensagemSite& m) {
        std::lock_guard t(trava);
        if (m.rotulo == kRotulo) ouvidas.push_back(m.texto);
    });
    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/guardada.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kGuardada, "text/html"); });
    servidor.Get("/seguinte.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kSeguinte, "text/html"); });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn); };
    const auto ouviu = [&](const std::string& texto, int segundos) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
        while (std::chrono::steady_clock::now() < prazo) {
            {
                std::lock_guard t(trava);
                if (std::find(ouvidas.begin(), ouvidas.end(), texto) != ouvidas.end()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    std::string falha;
    const int codigo = testes::rodar_roteiro(plat, [&] {
        auto r = abas::aba_criar_webview(app, {kRotulo, base + "/guardada.html", {0, 0, 600, 400}, std::nullopt, false});
        if (!r) return void(falha = "aba_criar: " + r.error());
        if (!ouviu("qel-teste:guardada mostrada false", 30)) return void(falha = "a primeira página não carregou");
        no_principal([&] { return plat.webviews().executar(kRotulo, "location.href = '/seguinte.html'"); });
        if (!ouviu("qel-teste:seguinte", 30)) return void(falha = "a página seguinte não carregou");
        no_principal([&] { return plat.webviews().executar(kRotulo, "history.back()"); });
        (void)ouviu("qel-teste:guardada mostrada true", 20);
    }, std::chrono::seconds(90));
    servidor.stop();
    t_servidor.join();
    runtime.parar();
    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "");
    std::lock_guard t(trava);
    EXPECT_NE(std::find(ouvidas.begin(), ouvidas.end(), "qel-teste:guardada mostrada true"), ouvidas.end())
        << "the page given back by the cache could not post; loads of it afresh: "
        << std::count(ouvidas.begin(), ouvidas.end(), "qel-teste:guardada mostrada false");
}

}  // namespace
}  // namespace qel
