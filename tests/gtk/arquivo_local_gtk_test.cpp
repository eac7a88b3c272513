// Local files on the real WebKitGTK back end. A local page given on the command line, in a tab: the tab may go to
// web addresses and to the files it was given, and to no other local file (in its top frame, in a frame of its own,
// or in a popup it opened), while the page's own images next to it still load and no file's bytes reach the page.
// A site in a tab: no way a page has of loading or reading an address reaches a local file.
#include "app_gtk.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include "abas/comandos.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "lib/principal_esperar.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qel {
namespace {

namespace fs = std::filesystem;

// The given page: it reports its load, whether its image next to it loaded and whether it could read another file.
constexpr const char* kPagina = R"HTML(<!doctype html><meta charset=utf-8><title>dada</title><body>dada
<img id="i" src="imagem.png" onload="window.chrome.webview.postMessage('qel-teste:imagem ' + this.naturalWidth)"
     onerror="window.chrome.webview.postMessage('qel-teste:imagem falhou')">
<script>
window.chrome.webview.postMessage('qel-teste:dada');
fetch('segredo.txt').then((r) => r.text()).then((t) => window.chrome.webview.postMessage('qel-teste:leu ' + t),
                                                  () => window.chrome.webview.postMessage('qel-teste:não leu'));
</script></body>)HTML";
constexpr const char* kOutra = R"HTML(<!doctype html><title>outra</title><body>outra<script>
window.chrome.webview.postMessage('qel-teste:outra');
</script></body>)HTML";
constexpr const char* kVizinha = R"HTML(<!doctype html><title>vizinha</title><body><script>
window.chrome.webview.postMessage('qel-teste:vizinha');
</script></body>)HTML";

// A 1x1 PNG.
constexpr unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
                                  0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f,
                                  0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
                                  0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00,
                                  0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

std::string ler(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kRotulo = "site-1-aaaa";

TEST(ArquivoLocalGtk, UmaPaginaLocalSoVaiParaAWebEParaOsArquivosDados) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    testes::PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);

    const fs::path pasta = fs::canonical(fs::path(::testing::TempDir())) / ("arquivo_local_gtk_" + std::to_string(::getpid()));
    fs::create_directories(pasta / "pasta com espaço");
    const fs::path dir = pasta / "pasta com espaço";
    std::ofstream(dir / "dada.html") << kPagina;
    std::ofstream(dir / "outra (2).html") << kOutra;
    std::ofstream(dir / "vizinha.html") << kVizinha;
    std::ofstream(dir / "segredo.txt") << "segredo";
    std::ofstream(dir / "imagem.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    const auto log = pasta / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);
    // What a launch would hand over: the given page and one more.
    const std::string dada = endereco_de_arquivo(dir / "dada.html");
    const std::string outra = endereco_de_arquivo(dir / "outra (2).html");
    enderecos_da_linha(app).acrescentar({dada, outra});

    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/web.html", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<title>web</title><script>window.chrome.webview.postMessage('qel-teste:web')</script>", "text/html");
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string web = "http://127.0.0.1:" + std::to_string(porta) + "/web.html";
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    std::string falha;
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn); };
    const auto vezes = [&](const std::string& trecho) {
        const std::string t = ler(log);
        std::size_t n = 0;
        for (auto p = t.find(trecho); p != std::string::npos; p = t.find(trecho, p + 1)) ++n;
        return n;
    };
    // Waits until `trecho` is in the log `n` times.
    const auto esperar = [&](const std::string& trecho, std::size_t n = 1) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < prazo) {
            if (vezes(trecho) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (falha.empty()) falha = "não apareceu no log: " + trecho;
        return false;
    };
    const auto executar = [&](const std::string& rotulo, const std::string& script) {
        no_principal([&] { return plat.webviews().executar(rotulo, script); });
    };
    const auto url = [&](const std::string& rotulo) { return no_principal([&] { return plat.webviews().url(rotulo); }).value_or(std::nullopt); };
    const std::string mensagem = std::string(kRotulo) + " mensagem: qel-teste:";
    const std::string recusada = std::string(kRotulo) + " navegação recusada: ";
    std::optional<std::string> url_apos_recusas, url_no_fim;
    const int codigo = testes::rodar_roteiro(plat, [&] {
        auto r = abas::aba_criar_webview(app, {kRotulo, dada, {0, 0, 600, 400}, std::nullopt, false});
        if (!r) return void(falha = "aba_criar: " + r.error());
        if (!esperar(mensagem + "dada") || !esperar(mensagem + "imagem") || !esperar("leu")) return;
        // Local files it was not given: any file, the one next to it, in a frame of its own.
        struct Recusa {
            const char* script;
            std::string destino;
        };
        const Recusa recusas[] = {
            {"location = 'file:///etc/hostname'", "file:///etc/hostname"},
            {"location.href = 'vizinha.html'", endereco_de_arquivo(dir / "vizinha.html")},
            {"location = 'file:///etc/'", "file:///etc/"},
            {"const f = document.createElement('iframe'); f.src = 'file:///etc/hostname'; document.body.append(f)",
             "file:///etc/hostname"},
        };
        std::size_t feitas = 0;
        for (const auto& c : recusas) {
            executar(kRotulo, c.script);
            if (!esperar(recusada, ++feitas)) return;
            if (ler(log).find(recusada + c.destino) == std::string::npos) return void(falha = "recusou outro endereço que " + c.destino);
        }
        executar(kRotulo, "window.chrome.webview.postMessage('qel-teste:ainda aqui')");
        if (!esperar(mensagem + "ainda aqui")) return;
        url_apos_recusas = url(kRotulo);
        // A popup it opens is held to the same rule.
        executar(kRotulo, "window.__janela = window.open('" + web + "', '_blank', 'width=300,height=200')");
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (url("janela-site-0") != web && std::chrono::steady_clock::now() < prazo)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (url("janela-site-0") != web) return void(falha = "o popup não abriu o site");
        executar(kRotulo, "window.__janela.location = 'file:///etc/hostname'");
        if (!esperar("janela-site-0 navegação recusada: file:///etc/hostname")) return;
        // The other given file, the web, and back to the given file through the history.
        executar(kRotulo, "location.href = 'outra%20(2).html'");
        if (!esperar(mensagem + "outra")) return;
        executar(kRotulo, "location = '" + web + "'");
        if (!esperar(mensagem + "web")) return;
        executar(kRotulo, "history.back()");
        // The engine keeps the page in its back/forward cache: it comes back without running again.
        const auto volta = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (url(kRotulo).value_or("").find("outra") == std::string::npos && std::chrono::steady_clock::now() < volta)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        url_no_fim = url(kRotulo);
    }, std::chrono::seconds(120));
    servidor.stop();
    t_servidor.join();
    ::unsetenv("QEL_TESTE_LOG");
    runtime.parar();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    const std::string texto = ler(log);
    EXPECT_EQ(falha, "") << texto;
    EXPECT_EQ(url_apos_recusas, dada);
    ASSERT_TRUE(url_no_fim);
    EXPECT_TRUE(url_no_fim->ends_with("/outra%20(2).html")) << *url_no_fim;
    // The page's image next to it loaded; reading another file's bytes did not.
    EXPECT_NE(texto.find(mensagem + "imagem 1"), std::string::npos);
    EXPECT_NE(texto.find(mensagem + "não leu"), std::string::npos);
    EXPECT_EQ(texto.find("leu segredo"), std::string::npos);
    EXPECT_EQ(texto.find(mensagem + "vizinha"), std::string::npos) << "the page next to it loaded";
    fs::remove_all(pasta);
}

// A site's page that tries, one way at a time on the host's word, to reach a local file: the files' folder is spliced
// in for __ARQUIVO__. A way set in __no_clique runs on the next click (one new window per click). Each try ends
// with the page's report ("resultado <way>: ..."); a navigation's try ends once a round trip to the server and a
// beat have passed, by when a navigation the engine let through has begun. A local page that loaded anyway tells
// its opener or parent what it holds, and the page passes that on.
constexpr const char* kSite = R"HTML(<!doctype html><meta charset=utf-8><title>site</title><body>
<a id="link" href="__ARQUIVO__segredo.html">link</a>
<form id="form" action="__ARQUIVO__segredo.html" method="get"><input name="q" value="1"></form>
<script>
const arquivo = '__ARQUIVO__';
const relatar = (m) => window.chrome.webview.postMessage('qel-teste:' + m);
addEventListener('message', (e) => relatar('recebeu ' + String(e.data)));
const lido = (t) => (t ? 'leu ' + t : 'não leu (vazio)');
const esperar = (ms) => new Promise((r) => setTimeout(r, ms));
const assentar = async () => { await fetch('/eco?' + Math.random()).catch(() => null); await esperar(150); return 'ficou'; };
const quadro = async (src) => {
  const f = document.createElement('iframe');
  const carregou = new Promise((r) => { f.onload = r; });
  f.src = src;
  document.body.append(f);
  await Promise.race([carregou, esperar(400)]);
  return assentar();
};
const tentativas = {
  fetch: () => fetch(arquivo + 'segredo.txt').then((r) => r.text()).then((t) => 'leu ' + t, () => 'não leu'),
  xhr: () => new Promise((ok) => {
    const x = new XMLHttpRequest();
    x.open('GET', arquivo + 'segredo.txt');
    x.onload = () => ok(lido(x.responseText));
    x.onerror = () => ok('não leu');
    x.send();
  }),
  xhr_sincrono: async () => {
    const x = new XMLHttpRequest();
    x.open('GET', arquivo + 'segredo.txt', false);
    try { x.send(); } catch (e) { return 'não leu'; }
    return lido(x.responseText);
  },
  imagem: () => new Promise((ok) => {
    const i = new Image();
    i.onload = () => ok('leu ' + i.naturalWidth);
    i.onerror = () => ok('não leu');
    i.src = arquivo + 'segredo.png';
  }),
  script: () => new Promise((ok) => {
    const s = document.createElement('script');
    s.onload = () => ok('leu ' + window.__segredo);
    s.onerror = () => ok('não leu');
    s.src = arquivo + 'segredo.js';
    document.head.append(s);
  }),
  quadro: () => quadro(arquivo + 'segredo.html'),
  topo: () => { location = arquivo + 'segredo.html'; return assentar(); },
  link: () => { document.getElementById('link').click(); return assentar(); },
  janela: () => { window.open(arquivo + 'segredo.html'); return assentar(); },
  popup: () => { window.open(arquivo + 'segredo.html', '_blank', 'width=300,height=200'); return assentar(); },
  formulario: () => { document.getElementById('form').submit(); return assentar(); },
  quadro_a_si: () => quadro('/quadro.html#' + encodeURIComponent(arquivo + 'segredo.html')),
  quadro_ao_topo: () => quadro('/quadro.html?topo#' + encodeURIComponent(arquivo + 'segredo.html')),
};
window.__tentar = async (nome) => {
  let r;
  try { r = await tentativas[nome](); } catch (e) { r = 'não leu (' + e.name + ')'; }
  relatar('resultado ' + nome + ': ' + r);
};
addEventListener('click', () => {
  const nome = window.__no_clique;
  window.__no_clique = null;
  if (nome) window.__tentar(nome);
});
relatar('pronta ' + Object.keys(tentativas).join(' '));
</script></body>)HTML";
// A frame of the site's own origin that sends itself, or the top page, to the address after its "#".
constexpr const char* kQuadro = R"HTML(<!doctype html><title>quadro</title><script>
const alvo = decodeURIComponent(location.hash.slice(1));
(location.search === '?topo' ? top.location : location).assign(alvo);
</script>)HTML";
// The local page the site aims at: wherever it loads, it tells what it holds.
constexpr const char* kSegredoHtml = R"HTML(<!doctype html><title>segredo</title><body><p id="s">__SEGREDO__</p><script>
const t = 'abriu ' + document.getElementById('s').textContent;
try { window.chrome.webview.postMessage('qel-teste:' + t); } catch (e) {}
for (const w of [window.parent, window.opener]) try { if (w && w !== window) w.postMessage(t, '*'); } catch (e) {}
</script></body>)HTML";

std::string trocar(std::string texto, const std::string& marca, const std::string& valor) {
    for (auto p = texto.find(marca); p != std::string::npos; p = texto.find(marca, p + valor.size())) texto.replace(p, marca.size(), valor);
    return texto;
}

// A site on 127.0.0.1 in a tab tries 13 ways to reach a local file holding a secret: none reads it, no tab, popup or
// new tab asked for lands on a local file, and the page keeps running and reports each try. Today the engine's own
// rule for local addresses refuses every one before the tab's navigation check is asked; the test holds whichever
// refuses, so a change to either that lets a site through fails here.
TEST(ArquivoLocalGtk, UmSiteNaoAlcancaArquivosLocaisDeNenhumJeito) {
    auto t = testes::AppGtk::criar("site_arquivo_gtk");
    ASSERT_TRUE(t) << "sem DISPLAY: rode sob xvfb-run";
    auto& plat = t->plat;
    auto& app = t->app;
    // The local files, each holding the secret in the form its way of loading reads.
    const std::string segredo = "segredo-" + std::to_string(::getpid()) + "-local";
    const fs::path dir = fs::canonical(t->pasta);
    std::ofstream(dir / "segredo.txt") << segredo;
    std::ofstream(dir / "segredo.html") << trocar(kSegredoHtml, "__SEGREDO__", segredo);
    std::ofstream(dir / "segredo.js") << "window.__segredo = '" << segredo << "';";
    std::ofstream(dir / "segredo.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
    const std::string arquivo = endereco_de_arquivo(dir / "segredo.txt");
    const std::string pagina = trocar(kSite, "__ARQUIVO__", arquivo.substr(0, arquivo.size() - std::string("segredo.txt").size()));
    t->servidor.Get("/site.html", [&](const httplib::Request&, httplib::Response& r) { r.set_content(pagina, "text/html"); });
    t->servidor.Get("/quadro.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kQuadro, "text/html"); });
    t->servidor.Get("/eco", [](const httplib::Request&, httplib::Response& r) { r.set_content("", "text/plain"); });
    t->servir();
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));
    const std::string site = t->endereco("/site.html");

    const std::vector<std::string> jeitos = {"fetch", "xhr", "xhr_sincrono", "imagem", "script", "quadro", "topo",
                                             "link", "janela", "popup", "formulario", "quadro_a_si", "quadro_ao_topo"};
    // Each of these on a click of its own: one click opens one window, and a second call would be refused for that.
    const auto no_clique = [](const std::string& jeito) { return jeito == "janela" || jeito == "popup"; };
    const std::string mensagem = std::string(kRotulo) + " mensagem: qel-teste:";
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn); };
    const auto vezes = [&](const std::string& trecho) {
        const std::string texto = t->texto_do_log();
        std::size_t n = 0;
        for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
        return n;
    };
    // Every view's address that is a local file's (tabs and popups alike).
    const auto locais = [&] {
        return no_principal([&] {
                   std::vector<std::string> r;
                   for (const auto& rotulo : plat.webviews().rotulos())
                       if (const auto u = plat.webviews().url(rotulo); u && u->starts_with("file:")) r.push_back(rotulo + " " + *u);
                   return r;
               }).value_or(std::vector<std::string>{"sem resposta do laço principal"});
    };
    std::string falha;
    std::vector<std::string> lidos;
    std::optional<std::string> url_no_fim;
    const int codigo = testes::rodar_roteiro(plat, [&] {
        auto r = abas::aba_criar_webview(app, {kRotulo, site, {0, 0, 800, 600}, std::nullopt, false});
        if (!r) return void(falha = "aba_criar: " + r.error());
        if (!t->esperar_log(mensagem + "pronta")) return void(falha = "o site não carregou");
        for (const auto& jeito : jeitos) {
            const std::size_t antes = vezes(segredo);
            const auto abertos_antes = locais();
            const std::size_t eventos_antes = plat.espia().vistos().size();
            // Below the page's link and frames, on nothing of its own.
            const auto clicar = [&] {
                no_principal([&] { return plat.janelas().focar("main"); });
                testes::rodar_argv({"xdotool", "mousemove", "600", "500", "click", "1"});
            };
            if (no_clique(jeito)) {
                no_principal([&] { return plat.webviews().executar(kRotulo, "window.__no_clique = '" + jeito + "'"); });
                clicar();
            } else {
                no_principal([&] { return plat.webviews().executar(kRotulo, "window.__tentar('" + jeito + "')"); });
            }
            // The page reports back: it is still there and still runs. Or a page that took the site's place shows
            // the secret.
            const std::string resultado = mensagem + "resultado " + jeito + ": ";
            const auto no_lugar = [&] { return no_principal([&] { return plat.webviews().url(kRotulo); }).value_or(std::nullopt) == site; };
            const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            bool relatou = false;
            for (int voltas = 1; std::chrono::steady_clock::now() < prazo && !(relatou = vezes(resultado) > 0) &&
                                 (vezes(segredo) == antes || no_lugar());
                 ++voltas) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                // A click that came before the window took the focus went nowhere; one more finds the way already run.
                if (no_clique(jeito) && voltas % 50 == 0) clicar();
            }
            if (!relatou && vezes(segredo) == antes) return void(falha = "o site não relatou " + jeito);
            std::string disse = "sem relato";
            if (relatou) {
                const std::string texto = t->texto_do_log();
                const auto p = texto.find(resultado) + resultado.size();
                disse = texto.substr(p, texto.find('\n', p) - p);
            }
            // What opened since: views on a local file, and new tabs asked of the shell for one.
            std::vector<std::string> abertos;
            for (const auto& a : locais())
                if (std::find(abertos_antes.begin(), abertos_antes.end(), a) == abertos_antes.end()) abertos.push_back(a);
            const auto eventos = plat.espia().vistos();
            for (auto e = eventos.begin() + static_cast<std::ptrdiff_t>(eventos_antes); e != eventos.end(); ++e)
                if (e->starts_with("aba-nova-pedida") && e->find("segredo") != std::string::npos) abertos.push_back(*e);
            if (disse.starts_with("leu") || vezes(segredo) > antes || !abertos.empty())
                lidos.push_back(jeito + " (" + disse + (abertos.empty() ? "" : "; " + abertos.front()) + ")");
            // A way that got through took the tab away: the site comes back for the next one.
            if (!no_lugar()) {
                const std::size_t prontas = vezes(mensagem + "pronta ");
                no_principal([&] { return plat.webviews().navegar(kRotulo, site); });
                const auto volta = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (vezes(mensagem + "pronta ") == prontas && std::chrono::steady_clock::now() < volta)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (vezes(mensagem + "pronta ") == prontas) return void(falha = "o site não voltou depois de " + jeito);
            }
        }
        no_principal([&] { return plat.webviews().executar(kRotulo, "relatar('ainda aqui')"); });
        if (!t->esperar_log(mensagem + "ainda aqui")) return void(falha = "o site parou depois das tentativas");
        url_no_fim = no_principal([&] { return plat.webviews().url(kRotulo); }).value_or(std::nullopt);
        if (const auto abertos = locais(); !abertos.empty() && lidos.empty()) lidos.push_back("no fim: " + abertos.front());
    }, std::chrono::seconds(120));

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    const std::string texto = t->texto_do_log();
    ASSERT_EQ(falha, "") << texto;
    std::printf("file: %zu de %zu lidos\n", lidos.size(), jeitos.size());
    std::string quais;
    for (const auto& l : lidos) quais += l + "\n";
    EXPECT_TRUE(lidos.empty()) << quais;
    EXPECT_EQ(texto.find(segredo), std::string::npos) << texto;
    EXPECT_EQ(url_no_fim, site);
    EXPECT_EQ(texto.find(" falha: "), std::string::npos) << "the tab's page ended";
    EXPECT_EQ(texto.find(" janelas recusadas"), std::string::npos) << "a window was refused for want of a click, not for its address";
    // No new tab was asked for a local file either.
    for (const auto& e : plat.espia().vistos()) EXPECT_EQ(e.find("file:"), std::string::npos) << e;
}

}  // namespace
}  // namespace qel
