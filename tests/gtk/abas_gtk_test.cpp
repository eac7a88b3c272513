// Site tabs on the real WebKitGTK back end under Xvfb, against fixture pages on 127.0.0.1: creation and its
// test-log lines, the message channel (top frame only, strings only, at most 256 KiB), the events, shortcuts
// typed with xdotool, popups, stacking seen in a screenshot, and the private store dropped with its last tab; one
// window per click and a popup's title, and a hostile site's malformed messages and permission requests.
#include "app_gtk.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include "abas/comandos.hpp"
#include "abas/estado.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "inicio/ligar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/principal_esperar.hpp"
#include "../falsos/paginas_pesadas.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

using namespace qel;
using testes::PlataformaEspia;
using testes::rodar_argv;
using testes::rodar_roteiro;

constexpr const char* kPagina = R"HTML(<!doctype html><html><head><title>Pagina</title></head><body style="margin:0;background:#eee">
<p>fixture</p>
<script>
const p = (m) => window.chrome.webview.postMessage(m);
p('qel-teste:topo:' + typeof window.chrome.webview.postMessage);
p('qel-clique');
p('qel-rolagem:desce:-5');
p({ obj: 1 });
p(['qel-clique']);
p('qel-trad:' + 'a'.repeat(300 * 1024));
p('qel-alvos:s1:[]');
const f = document.createElement('iframe');
f.src = 'http://localhost:__PORTA__/quadro.html';
f.onload = () => setTimeout(() => p('qel-teste:pronto'), 300);
document.body.appendChild(f);
</script></body></html>)HTML";

// Cross-origin frame: it has no channel of its own and cannot reach its parent's.
constexpr const char* kQuadro = R"HTML(<!doctype html><body><script>
try { window.chrome.webview.postMessage('qel-teste:quadro-proprio'); } catch (e) {}
try { parent.chrome.webview.postMessage('qel-teste:quadro-pai'); } catch (e) {}
</script></body>)HTML";

constexpr const char* kOrdem = R"HTML(<!doctype html><body><script>
window.chrome.webview.postMessage('qel-teste:ordem:' + (window.__ordem || []).join(','));
</script><iframe src="/quadro-mesma.html"></iframe></body>)HTML";
// Same origin: it may call its parent's channel, which posts as the top frame; the tab's scripts never ran here.
constexpr const char* kQuadroMesma = R"HTML(<!doctype html><body><script>
parent.chrome.webview.postMessage('qel-teste:quadro-ordem:' + (window.__ordem ? window.__ordem.join(',') : 'nenhuma'));
</script></body>)HTML";

std::string ler(const std::filesystem::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


// The colour of one screen pixel, from a screenshot of the whole screen.
std::optional<std::array<int, 3>> pixel(const std::filesystem::path& png, int x, int y) {
    GError* erro = nullptr;
    GdkPixbuf* img = gdk_pixbuf_new_from_file(png.c_str(), &erro);
    if (!img) {
        g_clear_error(&erro);
        return std::nullopt;
    }
    const int canais = gdk_pixbuf_get_n_channels(img);
    const guchar* px = gdk_pixbuf_get_pixels(img) + y * gdk_pixbuf_get_rowstride(img) + x * canais;
    std::array<int, 3> c{px[0], px[1], px[2]};
    g_object_unref(img);
    return c;
}

TEST(AbasGtk, SiteTabsEndToEnd) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);

    const auto pasta = std::filesystem::path(::testing::TempDir()) / ("abas_gtk_" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto log = pasta / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);

    httplib::Server servidor;
    std::mutex trava_cookies;
    std::vector<std::string> cookies_vistos;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    const std::string pagina = [&] {
        std::string s = kPagina;
        s.replace(s.find("__PORTA__"), 9, std::to_string(porta));
        return s;
    }();
    servidor.Get("/pagina.html", [&](const httplib::Request&, httplib::Response& r) { r.set_content(pagina, "text/html"); });
    servidor.Get("/quadro.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kQuadro, "text/html"); });
    servidor.Get("/ordem.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kOrdem, "text/html"); });
    servidor.Get("/quadro-mesma.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kQuadroMesma, "text/html"); });
    servidor.Get("/popup.html", [](const httplib::Request&, httplib::Response& r) { r.set_content("<title>popup</title>popup", "text/html"); });
    servidor.Get("/outra.html", [](const httplib::Request&, httplib::Response& r) { r.set_content("outra", "text/html"); });
    servidor.Get(R"(/cor/(\w+))", [](const httplib::Request& q, httplib::Response& r) {
        // A coloured block on a page with no background of its own: the recolouring script then leaves the block's
        // colour alone (a page painted all over in one colour becomes the app's background).
        r.set_content("<body style=\"margin:0\"><div style=\"height:180px;background:" + std::string(q.matches[1]) + "\"></div></body>",
                      "text/html");
    });
    servidor.Get("/cookie/definir", [](const httplib::Request&, httplib::Response& r) {
        r.set_header("Set-Cookie", "sessao=1; Path=/");
        r.set_content("<script>window.chrome.webview.postMessage('qel-teste:definiu')</script>", "text/html");
    });
    servidor.Get("/cookie/ver", [&](const httplib::Request& q, httplib::Response& r) {
        {
            std::lock_guard t(trava_cookies);
            cookies_vistos.push_back(q.get_header_value("Cookie"));
        }
        r.set_content("<script>window.chrome.webview.postMessage('qel-teste:cookie:' + document.cookie)</script>", "text/html");
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);

    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    std::string falha;
    const auto esperar_log = [&](const std::string& trecho, int segundos = 30) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
        while (std::chrono::steady_clock::now() < prazo) {
            if (ler(log).find(trecho) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (falha.empty()) falha = "não apareceu no log: " + trecho;
        return false;
    };
    const auto criar = [&](std::string rotulo, std::string url, plataforma::Retangulo area, bool anonima = false) {
        auto r = abas::aba_criar_webview(app, {std::move(rotulo), std::move(url), area, std::nullopt, anonima});
        if (!r && falha.empty()) falha = "aba_criar: " + r.error();
        return r.has_value();
    };
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn).value_or(false); };
    const auto captura = pasta / "tela.png";

    std::optional<std::array<int, 3>> cor_a, cor_b;
    bool popup_existe = false;
    const int codigo = rodar_roteiro(plat, [&] {
        [&] {
            if (!criar("site-1-aaaa", base + "/pagina.html", {0, 0, 600, 400})) return;
            if (!esperar_log("site-1-aaaa mensagem: qel-teste:pronto")) return;
            if (!esperar_log("site-1-aaaa carregando: terminou")) return;
            // Keys typed on the real keyboard: the click focuses the tab.
            no_principal([&] { return plat.janelas().focar("main"); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            rodar_argv({"xdotool", "mousemove", "300", "200", "click", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (const char* k : {"ctrl+t", "ctrl+shift+h", "ISO_Level3_Shift+ctrl+t", "ctrl+alt+t", "ctrl+n", "ctrl+shift+n"})
                rodar_argv({"xdotool", "key", k});
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // Popups: scripts the host runs count as the user's gesture, so window.open is not blocked; one gesture
            // opens one window, so a click comes before each (the last key, Ctrl+Shift+N, was the shell's: no
            // gesture of the page's).
            rodar_argv({"xdotool", "mousemove", "300", "200", "click", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            no_principal([&] { return plat.webviews().executar("site-1-aaaa", "window.open('/outra.html')"); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            rodar_argv({"xdotool", "mousemove", "300", "200", "click", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            no_principal([&] {
                return plat.webviews().executar("site-1-aaaa", "window.open('/popup.html', '_blank', 'width=400,height=300')");
            });
            for (int i = 0; i < 100 && !popup_existe; ++i) {
                popup_existe = no_principal([&] { return plat.janelas().existe("janela-site-0"); });
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }

            // The injected scripts run in order, in the top frame only.
            abas::estado(app).registrar("site-2-bbbb", {});
            const bool criou = no_principal([&] {
                plataforma::OpcoesWebview o;
                o.url = base + "/ordem.html";
                o.area = plataforma::Retangulo{0, 420, 200, 100};
                o.scripts_iniciais = {"window.__ordem = (window.__ordem || []).concat(1);", "window.__ordem = window.__ordem.concat(2);"};
                return plat.webviews().criar("site-2-bbbb", "main", o);
            });
            if (!criou || !esperar_log("qel-teste:quadro-ordem:")) return;

            // Stacking: two overlapping tabs, raised one way and then the other.
            if (!criar("site-3-cccc", base + "/cor/red", {650, 0, 300, 300}) || !criar("site-4-dddd", base + "/cor/blue", {700, 50, 300, 300}))
                return;
            if (!esperar_log("site-3-cccc carregando: terminou") || !esperar_log("site-4-dddd carregando: terminou")) return;
            no_principal([&] { return plat.webviews().empilhar({"site-4-dddd", "site-3-cccc"}); });
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            rodar_argv({"import", "-window", "root", captura.string()});
            cor_a = pixel(captura, 800, 150);
            no_principal([&] { return plat.webviews().empilhar({"site-3-cccc", "site-4-dddd"}); });
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            const auto captura_b = pasta / "tela-b.png";
            rodar_argv({"import", "-window", "root", captura_b.string()});
            cor_b = pixel(captura_b, 800, 150);
            std::filesystem::copy_file(captura, std::filesystem::path(::testing::TempDir()) / "abas_gtk_pilha_a.png",
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(captura_b, std::filesystem::path(::testing::TempDir()) / "abas_gtk_pilha_b.png",
                                       std::filesystem::copy_options::overwrite_existing);

            // The private store: shared by the private tabs alive, gone with the last of them.
            if (!criar("site-5-eeee", base + "/cookie/definir", {0, 530, 100, 100}, true) || !esperar_log("site-5-eeee mensagem: qel-teste:definiu"))
                return;
            if (!criar("site-6-ffff", base + "/cookie/ver", {110, 530, 100, 100}, true) || !esperar_log("site-6-ffff mensagem: qel-teste:cookie:"))
                return;
            if (!criar("site-7-gggg", base + "/cookie/ver", {220, 530, 100, 100}, false) || !esperar_log("site-7-gggg mensagem: qel-teste:cookie:"))
                return;
            no_principal([&] { return plat.webviews().fechar("site-5-eeee") && plat.webviews().fechar("site-6-ffff"); });
            if (!criar("site-8-hhhh", base + "/cookie/ver", {330, 530, 100, 100}, true) || !esperar_log("site-8-hhhh mensagem: qel-teste:cookie:"))
                return;
        }();
    }, std::chrono::seconds(120));
    servidor.stop();
    t_servidor.join();
    ::unsetenv("QEL_TESTE_LOG");
    runtime.parar();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    EXPECT_EQ(falha, "");
    const std::string texto = ler(log);
    const auto tem = [&](const std::string& s) { return texto.find(s) != std::string::npos; };
    // Creation and load lines.
    EXPECT_TRUE(tem("site-1-aaaa criar: pedido (" + base + "/pagina.html)")) << texto;
    EXPECT_TRUE(tem("site-1-aaaa criar: aba criada"));
    EXPECT_TRUE(tem("site-1-aaaa conteúdo começou a chegar"));
    EXPECT_TRUE(tem("site-1-aaaa DOM pronto"));
    EXPECT_TRUE(tem("site-1-aaaa carregando: comecou"));
    // The channel: a function in the top frame; the frames post nothing; objects and 300 KiB are dropped.
    EXPECT_TRUE(tem("site-1-aaaa mensagem: qel-teste:topo:function"));
    EXPECT_FALSE(tem("quadro-proprio"));
    EXPECT_FALSE(tem("quadro-pai"));
    EXPECT_FALSE(tem("qel-trad:aaaa")) << "a 300 KiB message reached the host";
    EXPECT_TRUE(tem("site-2-bbbb mensagem: qel-teste:ordem:1,2"));
    EXPECT_TRUE(tem("site-2-bbbb mensagem: qel-teste:quadro-ordem:nenhuma"));
    // Private tabs share one store while any is alive, and the next period starts empty.
    EXPECT_TRUE(tem("site-6-ffff mensagem: qel-teste:cookie:sessao=1"));
    EXPECT_TRUE(tem("site-7-gggg mensagem: qel-teste:cookie:\n")) << "the ordinary store saw a private cookie";
    EXPECT_TRUE(tem("site-8-hhhh mensagem: qel-teste:cookie:\n")) << "the private cookie outlived its last tab";
    {
        std::lock_guard t(trava_cookies);
        ASSERT_EQ(cookies_vistos.size(), 3u);
        EXPECT_EQ(cookies_vistos[0], "sessao=1");
        EXPECT_EQ(cookies_vistos[1], "");
        EXPECT_EQ(cookies_vistos[2], "");
    }
    // Events.
    const auto ev = plat.espia().vistos();
    const auto viu = [&](const std::string& s) { return std::find(ev.begin(), ev.end(), s) != ev.end(); };
    EXPECT_TRUE(viu(R"(aba-clique {"rotulo":"site-1-aaaa","fase":""})"));
    EXPECT_TRUE(viu(R"(aba-rolou {"rotulo":"site-1-aaaa","desce":true,"y":-5})"));
    EXPECT_TRUE(viu(R"(aba-alvos {"rotulo":"site-1-aaaa","dados":"s1:[]"})"));
    EXPECT_TRUE(viu(R"(aba-pronta {"rotulo":"site-1-aaaa","fase":"pronta"})"));
    EXPECT_TRUE(viu(R"(aba-carregando {"rotulo":"site-1-aaaa","fase":"terminou"})"));
    // Keys: Ctrl+T and Ctrl+Shift+N are caught; Ctrl+Shift+H, AltGr+Ctrl+T, Ctrl+Alt+T and Ctrl+N are not.
    std::vector<std::string> atalhos;
    for (const auto& e : ev)
        if (e.starts_with("atalho-da-aba")) atalhos.push_back(e);
    EXPECT_EQ(atalhos, (std::vector<std::string>{R"(atalho-da-aba {"rotulo":"site-1-aaaa","atalho":"aba-nova"})",
                                                 R"(atalho-da-aba {"rotulo":"site-1-aaaa","atalho":"anonimo"})"}));
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](auto& e) { return e.starts_with("aba-trad"); }), 0);
    EXPECT_TRUE(popup_existe) << "the sized popup opened no window";
    EXPECT_TRUE(viu("aba-nova-pedida \"" + base + "/outra.html\"")) << [&] {
        std::string s;
        for (auto& e : ev) s += e.substr(0, 120) + "\n";
        return s;
    }();
    // Stacking: the last label raised is in front where the two overlap.
    ASSERT_TRUE(cor_a && cor_b);
    EXPECT_GT((*cor_a)[0], 200) << "red in front";
    EXPECT_LT((*cor_a)[2], 60);
    EXPECT_GT((*cor_b)[2], 200) << "blue in front";
    EXPECT_LT((*cor_b)[0], 60);
    std::filesystem::remove_all(pasta);
}

// Sleep ends a site tab's web process; the tab comes back where it was. A tab that went from page A to a long page B
// and was scrolled down is asleep (its page loads again when it wakes) and wakes on B at the place the page last
// reported, with A still behind it: history.back() goes there. The screenshot of the woken tab is kept.
constexpr const char* kPaginaA = R"HTML(<!doctype html><title>A</title><body style="margin:0;background:#fff">
<a id="b" href="/b.html">para B</a>
<script>window.chrome.webview.postMessage('qel-teste:a carregou');</script></body>)HTML";
// Ten numbered bands 400 px high, each its own colour: where the page is shows in a screenshot. The body has a
// background of its own: with none, the recolouring script would take the band in the middle of the screen for the
// page's background and paint it the app's.
constexpr const char* kPaginaB = R"HTML(<!doctype html><title>B</title><style>
body{margin:0;background:#fff;font:bold 48px sans-serif} div{height:400px;padding:20px;box-sizing:border-box;color:#fff}
</style><body><script>
const cores = ['#c0392b','#8e44ad','#2980b9','#16a085','#27ae60','#d35400','#2c3e50','#7f8c8d','#f39c12','#1abc9c'];
cores.forEach((c, i) => { const d = document.createElement('div'); d.style.background = c; d.textContent = 'faixa ' + i; document.body.append(d); });
window.chrome.webview.postMessage('qel-teste:b carregou');
</script></body>)HTML";

TEST(AbasGtk, ASleepingTabWakesWhereItWasReadAndKeepsItsHistory) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    const auto pasta = std::filesystem::path(::testing::TempDir()) / ("dormir_gtk_" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto log = pasta / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);

    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/a.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kPaginaA, "text/html"); });
    servidor.Get("/b.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kPaginaB, "text/html"); });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    constexpr const char* kRotulo = "site-1-aaaa";
    std::string falha;
    const auto vezes = [&](const std::string& trecho) {
        const std::string texto = ler(log);
        std::size_t n = 0;
        for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
        return n;
    };
    // Waits until the log holds `trecho` at least `n` times.
    const auto esperar_log = [&](const std::string& trecho, std::size_t n = 1) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < prazo) {
            if (vezes(trecho) >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (falha.empty()) falha = "não apareceu no log " + std::to_string(n) + "x: " + trecho;
        return false;
    };
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn).value_or(false); };
    const auto rodar_na_aba = [&](const std::string& script) { no_principal([&] { return plat.webviews().executar(kRotulo, script); }); };
    const std::string mensagem = std::string(kRotulo) + " mensagem: qel-teste:";
    const std::string rolou = std::string(kRotulo) + " mensagem: qel-rolagem:desce:1234";
    const auto captura = pasta / "acordada.png";
    std::optional<std::string> url_dormindo, url_de_volta;
    // 1234 px down, the tab's middle (page height 1534) is in band 3.
    constexpr std::array<int, 3> kFaixa3{0x16, 0xa0, 0x85};
    std::optional<std::array<int, 3>> meio;
    const int codigo = rodar_roteiro(plat, [&] {
        [&] {
            auto r = abas::aba_criar_webview(app, {kRotulo, base + "/a.html", {0, 0, 800, 600}, std::nullopt, false});
            if (!r) return void(falha = "aba_criar: " + r.error());
            if (!esperar_log(mensagem + "a carregou")) return;
            rodar_na_aba("document.getElementById('b').click()");
            if (!esperar_log(mensagem + "b carregou")) return;
            rodar_na_aba("window.scrollTo(0, 1234)");
            if (!esperar_log(rolou)) return;
            no_principal([&] { return abas::webview_dormir(app, kRotulo, true).has_value(); });
            url_dormindo = no_principal_ate(app, std::chrono::seconds(10), [&] { return plat.webviews().url(kRotulo); }).value_or(std::nullopt);
            no_principal([&] { return abas::webview_dormir(app, kRotulo, false).has_value(); });
            // Woken, the page loads again (its process was ended) and is put back where it was read.
            if (!esperar_log(mensagem + "b carregou", 2) || !esperar_log(rolou, 2)) return;
            rodar_na_aba("window.chrome.webview.postMessage('qel-teste:onde ' + Math.round(scrollY) + ' ' + history.length)");
            if (!esperar_log(mensagem + "onde ")) return;
            // The screenshot, once the engine has painted the tab's middle (a scroll is drawn a moment after it).
            const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            do {
                rodar_argv({"import", "-window", "root", captura.string()});
                meio = pixel(captura, 400, 300);
            } while (meio != kFaixa3 && std::chrono::steady_clock::now() < prazo);
            std::filesystem::copy_file(captura, std::filesystem::path(::testing::TempDir()) / "abas_gtk_acordada.png",
                                       std::filesystem::copy_options::overwrite_existing);
            rodar_na_aba("history.back()");
            if (!esperar_log(mensagem + "a carregou", 2)) return;
            url_de_volta = no_principal_ate(app, std::chrono::seconds(10), [&] { return plat.webviews().url(kRotulo); }).value_or(std::nullopt);
        }();
    }, std::chrono::seconds(90));
    servidor.stop();
    t_servidor.join();
    ::unsetenv("QEL_TESTE_LOG");
    runtime.parar();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "") << ler(log);
    EXPECT_EQ(url_dormindo, base + "/b.html") << "asleep, the tab still names its page";
    const std::string texto = ler(log);
    EXPECT_NE(texto.find(mensagem + "onde 1234 2"), std::string::npos) << "on B at 1234 px, with A before it\n" << texto;
    EXPECT_EQ(url_de_volta, base + "/a.html");
    ASSERT_TRUE(meio);
    EXPECT_EQ(*meio, kFaixa3) << (*meio)[0] << "," << (*meio)[1] << "," << (*meio)[2];
    std::filesystem::remove_all(pasta);
}

// The recolouring script in the real engine: a light site and a dark site, each painted all over in its grey,
// take the app's white in the light theme (the dark one through the inversion) and its black after the theme
// changes with them open; each document reports its first paint once.
TEST(AbasGtk, SitesTakeTheThemeColoursAndFollowItsChange) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    const auto pasta = std::filesystem::path(::testing::TempDir()) / ("cor_gtk_" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto log = pasta / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);

    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    servidor.Get("/claro", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<!doctype html><style>body{background:#f2f2f2;margin:0}.c{background:#d0d0d0;height:80px}</style>"
                      "<body><div class=c>claro</div><p>texto</p></body>", "text/html");
    });
    servidor.Get("/escuro", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<!doctype html><style>body{background:#161616;color:#eee;margin:0}.c{background:#262626;height:80px}</style>"
                      "<body><div class=c>escuro</div><p>texto</p></body>", "text/html");
    });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    std::string falha;
    const auto esperar_log = [&](const std::string& trecho) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < prazo) {
            if (ler(log).find(trecho) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (falha.empty()) falha = "não apareceu no log: " + trecho;
        return false;
    };
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn).value_or(false); };
    std::optional<std::array<int, 3>> claro_fundo, claro_cartao, escuro_fundo, claro_fundo_noite, escuro_fundo_noite, escuro_cartao_noite;
    const int codigo = rodar_roteiro(plat, [&] {
        [&] {
            no_principal([&] { plat.janelas().definir_tema(plataforma::Janelas::Tema::claro); return true; });
            for (auto [rotulo, url, x] : {std::tuple{"site-1-aaaa", "/claro", 0}, std::tuple{"site-2-bbbb", "/escuro", 500}}) {
                auto r = abas::aba_criar_webview(app, {rotulo, base + url, {double(x), 0, 480, 400}, std::nullopt, false});
                if (!r) return void(falha = "aba_criar: " + r.error());
            }
            if (!esperar_log("site-1-aaaa pintou") || !esperar_log("site-2-bbbb pintou")) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            const auto dia = pasta / "cor-claro.png";
            rodar_argv({"import", "-window", "root", dia.string()});
            claro_fundo = pixel(dia, 240, 300), claro_cartao = pixel(dia, 240, 40), escuro_fundo = pixel(dia, 740, 300);
            no_principal([&] { plat.janelas().definir_tema(plataforma::Janelas::Tema::escuro); return true; });
            // The veil lasts at most about 1.8 s.
            std::this_thread::sleep_for(std::chrono::milliseconds(2600));
            const auto noite = pasta / "cor-escuro.png";
            rodar_argv({"import", "-window", "root", noite.string()});
            claro_fundo_noite = pixel(noite, 240, 300), escuro_fundo_noite = pixel(noite, 740, 300), escuro_cartao_noite = pixel(noite, 740, 40);
            for (const auto* nome : {"cor-claro.png", "cor-escuro.png"})
                std::filesystem::copy_file(pasta / nome, std::filesystem::path(::testing::TempDir()) / ("abas_gtk_" + std::string(nome)),
                                           std::filesystem::copy_options::overwrite_existing);
        }();
    }, std::chrono::seconds(60));
    servidor.stop();
    t_servidor.join();
    ::unsetenv("QEL_TESTE_LOG");
    runtime.parar();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "");
    const std::string texto = ler(log);
    for (const std::string rotulo : {"site-1-aaaa", "site-2-bbbb"}) {
        std::size_t vezes = 0;
        for (auto p = texto.find(rotulo + " pintou"); p != std::string::npos; p = texto.find(rotulo + " pintou", p + 1)) ++vezes;
        EXPECT_EQ(vezes, 1u) << rotulo << "\n" << texto;
    }
    ASSERT_TRUE(claro_fundo && claro_cartao && escuro_fundo && claro_fundo_noite && escuro_fundo_noite && escuro_cartao_noite);
    const auto igual = [](const std::array<int, 3>& c, int v) { return std::abs(c[0] - v) <= 3 && std::abs(c[1] - v) <= 3 && std::abs(c[2] - v) <= 3; };
    EXPECT_TRUE(igual(*claro_fundo, 255)) << "#f2f2f2 becomes the app's white: " << (*claro_fundo)[0];
    EXPECT_TRUE(igual(*claro_cartao, 221)) << "#d0d0d0 moves by the same 13: " << (*claro_cartao)[0];
    EXPECT_TRUE(igual(*escuro_fundo, 255)) << "the dark site is inverted into white: " << (*escuro_fundo)[0];
    EXPECT_TRUE(igual(*claro_fundo_noite, 0)) << "the light site is inverted into black: " << (*claro_fundo_noite)[0];
    EXPECT_TRUE(igual(*escuro_fundo_noite, 0)) << "#161616 becomes the app's black: " << (*escuro_fundo_noite)[0];
    EXPECT_TRUE(igual(*escuro_cartao_noite, 16)) << "#262626 moves by the same 22: " << (*escuro_cartao_noite)[0];
    std::filesystem::remove_all(pasta);
}

// The recolouring script on a table of 35,901 rows (5 MB) in the dark theme: the light page is inverted onto the
// app's black, and the surfaces on the page's background colour take the target colour wherever the user looks:
// the rows whose grey comes from a sheet of another origin (which the script may not read) are painted one by one,
// at the top once the page has loaded, and in the middle and at the end once scrolled there; the greys from the
// page's own sheet move with the background, in its rules.
TEST(AbasGtk, ALargeTableTakesTheTargetColourWhereverItIsSeen) {
    auto gtk = testes::criar_gtk();
    ASSERT_TRUE(gtk) << "sem DISPLAY: rode sob xvfb-run";
    PlataformaEspia plat(*gtk);
    base::Runtime runtime{base::Runtime::Opcoes{2, 6}};
    base::RelogioReal relogio(runtime);
    Aplicacao app{plat, runtime, relogio, {}, {"qel_gtk_testes"}};
    despacho::Tabela tabela;
    aplicacao_ligar(app, tabela);
    const auto pasta = std::filesystem::path(::testing::TempDir()) / ("tabela_gtk_" + std::to_string(::getpid()));
    std::filesystem::create_directories(pasta);
    const auto log = pasta / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);

    httplib::Server servidor;
    const int porta = servidor.bind_to_any_port("127.0.0.1");
    const std::string pagina = falsos::tabela_grande("http://localhost:" + std::to_string(porta));
    const std::string outra = falsos::tabela_outra_css();
    servidor.Get("/tabela.html", [&](const httplib::Request&, httplib::Response& r) { r.set_content(pagina, "text/html; charset=utf-8"); });
    servidor.Get("/tabela-outra.css", [&](const httplib::Request&, httplib::Response& r) { r.set_content(outra, "text/css"); });
    std::thread t_servidor([&] { servidor.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(porta);
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));
    constexpr const char* kRotulo = "site-1-aaaa";

    std::string falha;
    // The first log line after `desde` that holds `trecho`, or none within the time.
    const auto esperar_linha = [&](const std::string& trecho, std::size_t desde) -> std::optional<std::string> {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < prazo) {
            const std::string texto = ler(log);
            if (const auto p = texto.find(trecho, std::min(desde, texto.size())); p != std::string::npos)
                return texto.substr(p, texto.find('\n', p) - p);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (falha.empty()) falha = "não apareceu no log: " + trecho;
        return std::nullopt;
    };
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn).value_or(false); };
    // Once the page has loaded, scrolls the row `linha` to the top of the view, waits two frames, and reports the rows in view: how many,
    // how many of those on the base's grey (class t) are painted the target, and the first row that is not.
    const auto olhar = [&](const char* lugar, int linha) -> std::optional<std::string> {
        const std::size_t desde = ler(log).size();
        const std::string js = std::string("(() => { const ir = () => { const linhas = document.getElementById('tabela').tBodies[0].rows; ") +
            "linhas[" + std::to_string(linha) + "].scrollIntoView(); "
            "requestAnimationFrame(() => requestAnimationFrame(() => { let vistas = 0, faixas = 0, certas = 0, errada = '';"
            " const alto = window.innerHeight;"
            " for (const tr of linhas) { const r = tr.getBoundingClientRect(); if (r.bottom <= 0 || r.top >= alto) continue; vistas++;"
            " const cor = getComputedStyle(tr).backgroundColor;"
            " if (tr.classList.contains('t')) { faixas++; if (cor === 'rgb(255, 255, 255)') certas++; else if (!errada) errada = tr.rowIndex + ':' + cor; }"
            " else if (tr.rowIndex % 2 === 0 && cor !== 'rgb(255, 255, 255)' && !errada) errada = 'par ' + tr.rowIndex + ':' + cor; }"
            " window.chrome.webview.postMessage('qel-teste:tabela " + lugar + " vistas=' + vistas + ' faixas=' + faixas +"
            " ' certas=' + certas + ' errada=' + (errada || '-'));"
            " })); }; if (document.readyState === 'complete') ir(); else addEventListener('load', ir, { once: true }); })();";
        no_principal([&] { return plat.webviews().executar(kRotulo, js); });
        return esperar_linha(std::string("qel-teste:tabela ") + lugar + " ", desde);
    };
    std::vector<std::string> relatos;
    std::string cabecalho, filtro;
    const int codigo = rodar_roteiro(plat, [&] {
        [&] {
            no_principal([&] { plat.janelas().definir_tema(plataforma::Janelas::Tema::escuro); return true; });
            auto r = abas::aba_criar_webview(app, {kRotulo, base + "/tabela.html", {0, 0, 1000, 700}, std::nullopt, false});
            if (!r) return void(falha = "aba_criar: " + r.error());
            if (!esperar_linha(std::string(kRotulo) + " pintou", 0)) return;
            for (const auto& [lugar, linha] : {std::pair{"topo", 0}, {"meio", 18'000}, {"fim", falsos::kLinhasTabela - 30}}) {
                auto l = olhar(lugar, linha);
                if (!l) return;
                relatos.push_back(*l);
                if (std::string(lugar) == "meio") {
                    const auto foto = pasta / "tabela-meio.png";
                    rodar_argv({"import", "-window", "root", foto.string()});
                    std::filesystem::copy_file(foto, std::filesystem::path(::testing::TempDir()) / "abas_gtk_tabela-meio.png",
                                               std::filesystem::copy_options::overwrite_existing);
                }
            }
            const std::size_t desde = ler(log).size();
            no_principal([&] {
                return plat.webviews().executar(kRotulo, "window.chrome.webview.postMessage('qel-teste:tabela estilos ' +"
                                                         " getComputedStyle(document.querySelector('th')).backgroundColor + ' | ' +"
                                                         " getComputedStyle(document.documentElement).filter)");
            });
            if (auto l = esperar_linha("qel-teste:tabela estilos ", desde)) cabecalho = *l;
        }();
    }, std::chrono::seconds(240));
    servidor.stop();
    t_servidor.join();
    ::unsetenv("QEL_TESTE_LOG");
    runtime.parar();

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "") << ler(log);
    ASSERT_EQ(relatos.size(), 3u);
    for (const auto& l : relatos) {
        // "qel-teste:tabela <lugar> vistas=V faixas=F certas=C errada=-"
        int vistas = 0, faixas = 0, certas = 0;
        ASSERT_EQ(std::sscanf(l.substr(l.find("vistas=")).c_str(), "vistas=%d faixas=%d certas=%d", &vistas, &faixas, &certas), 3) << l;
        EXPECT_GE(vistas, 15) << l;
        EXPECT_GE(faixas, 5) << l;
        EXPECT_EQ(certas, faixas) << "every row in view on the base's grey takes the target colour: " << l;
        EXPECT_NE(l.find("errada=-"), std::string::npos) << l;
    }
    // #eaecf0 moves by the base's offset to the target (#f8f9fa to white: 7, 6, 5); the page is inverted.
    EXPECT_NE(cabecalho.find("rgb(241, 242, 245)"), std::string::npos) << cabecalho;
    EXPECT_NE(cabecalho.find("invert(1)"), std::string::npos) << cabecalho;
    std::filesystem::remove_all(pasta);
}

// One click opens one window, as in the webview the application was made for: a page whose button runs 150
// window.open calls (new tabs, then sized popups) opens one tab on a click and one popup on the next, and the back end
// tells the rest once per click; with no click it opens nothing. The popup's window shows the host of the address it
// is on, also once its opener sends it to another site.
constexpr const char* kJanelas = R"HTML(<!doctype html><title>janelas</title>
<body style="margin:0"><button id="b" style="position:fixed;inset:0;width:100%;height:100%">abrir</button><script>
const p = (m) => window.chrome.webview.postMessage(m);
let cliques = 0;
for (let i = 0; i < 20; i++) window.open('/sem-gesto.html?' + i);
document.getElementById('b').addEventListener('click', () => {
  const popup = cliques++ > 0;
  let abertas = 0;
  for (let i = 0; i < 150; i++) {
    const w = popup ? window.open('/alvo.html?popup' + i, '_blank', 'width=300,height=200') : window.open('/alvo.html?aba' + i);
    if (w) { abertas++; if (popup && !window.__popup) window.__popup = w; }
  }
  p('qel-teste:clique ' + cliques + ' abertas ' + abertas);
});
p('qel-teste:pronta');
</script></body>)HTML";

// The titles of the process's top-level windows. Main thread.
std::vector<std::string> titulos_das_janelas() {
    std::vector<std::string> r;
    GList* todas = gtk_window_list_toplevels();
    for (GList* l = todas; l; l = l->next)
        if (const char* t = gtk_window_get_title(GTK_WINDOW(l->data))) r.emplace_back(t);
    g_list_free(todas);
    return r;
}

TEST(AbasGtk, OneClickOpensOneWindowAndAPopupShowsTheHostItIsOn) {
    auto t = testes::AppGtk::criar("janelas_gtk");
    ASSERT_TRUE(t) << "sem DISPLAY: rode sob xvfb-run";
    auto& plat = t->plat;
    auto& app = t->app;
    t->servidor.Get("/janelas.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kJanelas, "text/html"); });
    for (const char* caminho : {"/alvo.html", "/sem-gesto.html", "/falsa.html"})
        t->servidor.Get(caminho, [](const httplib::Request&, httplib::Response& r) { r.set_content("<title>x</title>x", "text/html"); });
    t->servir();
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    constexpr const char* kRotulo = "site-1-aaaa";
    std::string falha;
    const auto esperar = [&](const std::function<bool()>& condicao, const std::string& o_que) {
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < prazo) {
            if (condicao()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (falha.empty()) falha = "não aconteceu: " + o_que;
        return false;
    };
    const auto no_log = [&](const std::string& trecho) { return esperar([&] { return t->texto_do_log().find(trecho) != std::string::npos; }, trecho); };
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn); };
    const auto contar = [&](const std::string& inicio) {
        const auto ev = plat.espia().vistos();
        return std::count_if(ev.begin(), ev.end(), [&](const std::string& e) { return e.starts_with(inicio); });
    };
    const auto titulos = [&] { return no_principal([] { return titulos_das_janelas(); }).value_or(std::vector<std::string>{}); };
    const auto tem_titulo = [&](const std::string& titulo) {
        const auto ts = titulos();
        return std::find(ts.begin(), ts.end(), titulo) != ts.end();
    };
    std::vector<std::string> titulos_no_fim;
    const int codigo = rodar_roteiro(plat, [&] {
        [&] {
            auto r = abas::aba_criar_webview(app, {kRotulo, t->endereco("/janelas.html"), {0, 0, 1000, 700}, std::nullopt, false});
            if (!r) return void(falha = "aba_criar: " + r.error());
            if (!no_log(std::string(kRotulo) + " mensagem: qel-teste:pronta") || !no_log(std::string(kRotulo) + " carregando: terminou")) return;
            no_principal([&] { return plat.janelas().focar("main"); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // The first click: 150 new tabs asked for.
            rodar_argv({"xdotool", "mousemove", "500", "350", "click", "1"});
            if (!no_log("qel-teste:clique 1 abertas")) return;
            // The second: 150 sized popups.
            rodar_argv({"xdotool", "mousemove", "500", "350", "click", "1"});
            if (!no_log("qel-teste:clique 2 abertas")) return;
            if (!esperar([&] { return tem_titulo("127.0.0.1"); }, "a janela do popup com o host")) return;
            // The opener sends its popup to another site.
            no_principal([&] { return plat.webviews().executar(kRotulo, "window.__popup.location = '" + t->endereco("/falsa.html", "localhost") + "'"); });
            if (!esperar([&] { return tem_titulo("localhost"); }, "o título do popup com o host novo")) return;
            titulos_no_fim = titulos();
        }();
    }, std::chrono::seconds(120));

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    const std::string texto = t->texto_do_log();
    EXPECT_EQ(falha, "") << texto;
    // The page heard one window opened per click, the host one new tab asked for and one popup window made.
    // (A new tab is the shell's to open: the engine's window for it is dropped once the request is told.)
    EXPECT_NE(texto.find("qel-teste:clique 1 abertas 1\n"), std::string::npos) << texto;
    EXPECT_NE(texto.find("qel-teste:clique 2 abertas 1\n"), std::string::npos) << texto;
    EXPECT_EQ(contar("aba-nova-pedida \"" + t->endereco("/alvo.html?aba0") + "\""), 1);
    EXPECT_EQ(contar("aba-nova-pedida"), 1) << "no other tab asked for, and none without a click";
    EXPECT_EQ(contar("aba-janelas-recusadas {\"rotulo\":\"site-1-aaaa\""), 2) << "told once per click";
    std::size_t recusas = 0;
    for (auto p = texto.find("site-1-aaaa janelas recusadas"); p != std::string::npos; p = texto.find("site-1-aaaa janelas recusadas", p + 1)) ++recusas;
    EXPECT_EQ(recusas, 2u);
    EXPECT_EQ(std::count(titulos_no_fim.begin(), titulos_no_fim.end(), "localhost"), 1) << "one popup window";
    EXPECT_EQ(std::count(titulos_no_fim.begin(), titulos_no_fim.end(), "127.0.0.1"), 0) << "the popup's old host is gone";
}

// A hostile site's other tries, each told back to the test: 25 malformed page messages (no string, bad numbers and
// prefixes, a NUL, a lone surrogate, past the size limit) and every permission a page can ask for. The tab lives on,
// no office or depth request is made of them, and no permission is granted.
constexpr const char* kHostil = R"HTML(<!doctype html><title>hostil</title><body><script>
const p = (m) => { try { window.chrome.webview.postMessage(m); return true; } catch (e) { return false; } };
const malformadas = [
  { x: 1 }, [1, 2], 42, null, undefined, true, () => 1, new ArrayBuffer(8),
  'qel-3d:', 'qel-3d:x:http://a.example/f.jpg', 'qel-3d:-1:http://a.example/f.jpg', 'qel-3d:4294967296:http://a.example/f.jpg', 'qel-3d:7',
  'qel-rolagem:', 'qel-rolagem:desce:1e400', 'qel-rolagem:desce:99999999999999999999999',
  'qel-office:{', 'qel-office:{"id":1,"op":"ler","caminho":"/etc/passwd"}', 'qel-texto:{"titulo":', 'qel-alvos:::',
  'qel-clique!', 'qel-trad:\ud800', 'qel-trad:' + 'x'.repeat(300 * 1024), '\u0000qel-clique', 'qel-chamada:\u0000\u0000',
];
window.__tentar = async () => {
  for (const m of malformadas) p(m);
  const tentar = async (nome, f) => { try { await f(); return nome + ':concedida'; } catch (e) { return nome + ':negada'; } };
  const r = await Promise.all([
    tentar('camera', () => navigator.mediaDevices.getUserMedia({ video: true })),
    tentar('microfone', () => navigator.mediaDevices.getUserMedia({ audio: true })),
    tentar('tela', () => navigator.mediaDevices.getDisplayMedia({ video: true })),
    tentar('local', () => new Promise((ok, erro) => navigator.geolocation.getCurrentPosition(ok, erro, { timeout: 5000 }))),
    tentar('notificacao', async () => { if (await Notification.requestPermission() !== 'granted') throw 0; }),
    tentar('midi', () => navigator.requestMIDIAccess({ sysex: true })),
    tentar('area', () => navigator.clipboard.readText()),
    tentar('armazenamento', async () => { if (!(await navigator.storage.persist())) throw 0; }),
  ]);
  p('qel-teste:permissoes ' + r.join(' '));
};
p('qel-teste:pronta ' + malformadas.length);
</script></body>)HTML";

TEST(AbasGtk, AHostileSitesMalformedMessagesAndPermissionRequestsGetNothing) {
    auto t = testes::AppGtk::criar("hostil_gtk");
    ASSERT_TRUE(t) << "sem DISPLAY: rode sob xvfb-run";
    auto& plat = t->plat;
    auto& app = t->app;
    std::atomic<int> pedidos_office{0}, pedidos_3d{0};
    abas::estado(app).ganchos_alterar([&](abas::Ganchos& g) {
        g.office = [&](Aplicacao&, std::string, std::string) { ++pedidos_office; };
        g.tres_d_responder = [&](Aplicacao&, std::string, std::string, std::uint32_t, std::function<void()> terminou) {
            ++pedidos_3d;
            terminou();
        };
    });
    t->servidor.Get("/hostil.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kHostil, "text/html"); });
    t->servir();
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));

    constexpr const char* kRotulo = "site-1-aaaa";
    const std::string mensagem = std::string(kRotulo) + " mensagem: qel-teste:";
    std::string falha;
    const int codigo = rodar_roteiro(plat, [&] {
        [&] {
            auto r = abas::aba_criar_webview(app, {kRotulo, t->endereco("/hostil.html"), {0, 0, 800, 600}, std::nullopt, false});
            if (!r) return void(falha = "aba_criar: " + r.error());
            if (!t->esperar_log(mensagem + "pronta 25")) return void(falha = "a página não carregou");
            // Run by the host: as a gesture of the user's, so nothing is refused for want of one.
            no_principal_ate(app, std::chrono::seconds(10), [&] { return plat.webviews().executar(kRotulo, "window.__tentar()"); });
            if (!t->esperar_log(mensagem + "permissoes ")) return void(falha = "a página não relatou as permissões");
        }();
    }, std::chrono::seconds(90));

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    const std::string texto = t->texto_do_log();
    ASSERT_EQ(falha, "") << texto;
    EXPECT_EQ(texto.find(" falha: "), std::string::npos) << "the tab's page ended";
    EXPECT_EQ(pedidos_office.load(), 0);
    EXPECT_EQ(pedidos_3d.load(), 0);
    const auto inicio = texto.find("qel-teste:permissoes ");
    const std::string permissoes = texto.substr(inicio + 21, texto.find('\n', inicio) - inicio - 21);
    EXPECT_EQ(permissoes, "camera:negada microfone:negada tela:negada local:negada notificacao:negada midi:negada area:negada "
                          "armazenamento:negada");
    std::printf("hostil: 25 mensagens malformadas, permissões: %s\n", permissoes.c_str());
}

}  // namespace
