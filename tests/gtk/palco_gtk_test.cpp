// A click at a site tab's place the moment the tab is placed there reaches the tab, on the real WebKitGTK back end
// under Xvfb: showing a tab gives it the keyboard at once, and a press GTK routed to the window's own page beneath
// (still uncovered until the next frame's layout) would take the keyboard from the tab the user clicked. The press
// is put on the display's queue inside the same turn of the main loop as the placing, ahead of that layout, as a
// person's click does when it comes in that frame; then a key typed goes to the tab.
#include "app_gtk.hpp"

#include "abas/comandos.hpp"
#include "lib/principal_esperar.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace qel;

constexpr const char* kSite = R"HTML(<!doctype html><title>site</title><body style="margin:0;background:#c84"><script>
const p = (m) => window.chrome.webview.postMessage('qel-teste:' + m);
addEventListener('mouseup', () => p('clique'), true);
addEventListener('keydown', (e) => p('tecla ' + e.key), true);
p('pronta');
</script></body>)HTML";

constexpr double kFora = -20000;  // where the shell page keeps the tabs it does not show

// The window's client area on the screen (main thread).
std::optional<std::pair<int, int>> origem_da_janela(const char* titulo) {
    std::optional<std::pair<int, int>> o;
    GList* todas = gtk_window_list_toplevels();
    for (GList* l = todas; l; l = l->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
        GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(l->data));
        if (!t || std::string(t) != titulo || !g) continue;
        int x = 0, y = 0;
        gdk_window_get_origin(g, &x, &y);
        o = std::pair{x, y};
    }
    g_list_free(todas);
    return o;
}

// A press and release of the left button where the pointer is, on a connection of its own, waited for until the
// server has sent the events to GTK's connection and GTK's has read them (main thread): the main loop's next turn
// hands them out before it lays anything out.
bool clicar_na_fila() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    int ev = 0, erro = 0, maior = 0, menor = 0;
    const bool xtest = XTestQueryExtension(d, &ev, &erro, &maior, &menor);
    if (xtest) {
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }
    XCloseDisplay(d);
    XSync(gdk_x11_display_get_xdisplay(gdk_display_get_default()), False);
    return xtest;
}

struct Caso {
    const char* nome;
    // Where the tab is before (logical pixels in the window: x, y, width, height) and what puts it under the pointer.
    plataforma::Retangulo antes;
    std::function<bool(plataforma::Webviews&, const std::string&)> mostrar;
};

TEST(AbasGtk, AClickOnATabJustPlacedReachesItAndTheKeysFollow) {
    auto t = testes::AppGtk::criar("palco_gtk");
    ASSERT_TRUE(t) << "sem DISPLAY: rode sob xvfb-run";
    auto& plat = t->plat;
    auto& app = t->app;
    t->servidor.Get("/site.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kSite, "text/html"); });
    t->servir();
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));
    ASSERT_TRUE(plat.webviews().criar("main", "main", plataforma::OpcoesWebview{.url = "about:blank"}));

    // The pointer rests at (300, 250) of the window; each case brings a tab under it and clicks in the same turn.
    const Caso casos[] = {
        {"mostrada de fora da vista", {kFora, kFora, 600, 400},
         [](plataforma::Webviews& w, const std::string& r) { return w.posicionar(r, 100, 100) && w.empilhar({r}); }},
        {"crescida até o ponteiro", {100, 100, 100, 80},
         [](plataforma::Webviews& w, const std::string& r) { return w.redimensionar(r, 600, 400); }},
        {"levada de lado até o ponteiro", {700, 100, 250, 300},
         [](plataforma::Webviews& w, const std::string& r) { return w.posicionar(r, 200, 100); }},
    };

    std::string falha;
    const auto no_log = [&](const std::string& trecho) {
        if (t->esperar_log(trecho, std::chrono::seconds(10))) return true;
        if (falha.empty()) falha = "não apareceu no log: " + trecho;
        return false;
    };
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn); };
    std::vector<std::string> chegou;
    const int codigo = testes::rodar_roteiro(plat, [&] {
        const auto origem = no_principal([] { return origem_da_janela("Qel"); }).value_or(std::nullopt);
        if (!origem) return void(falha = "a janela não está na tela");
        no_principal([&] { return plat.janelas().focar("main"); });  // the window has the display's keyboard
        testes::rodar_argv({"xdotool", "mousemove", "--sync", std::to_string(origem->first + 300), std::to_string(origem->second + 250)});
        int n = 0;
        for (const auto& c : casos) {
            const std::string rotulo = "site-" + std::to_string(++n) + "-aaaa";
            auto criada = abas::aba_criar_webview(app, {rotulo, t->endereco("/site.html"), c.antes, std::nullopt, false});
            if (!criada) return void(falha = std::string(c.nome) + ": aba_criar: " + criada.error());
            if (!no_log(rotulo + " mensagem: qel-teste:pronta") || !no_log(rotulo + " carregando: terminou")) return;
            // The window's page has the keyboard, as after the address typed into its search box.
            no_principal([&] { return plat.webviews().focar("main"); });
            const bool clicou = no_principal([&] {
                return c.mostrar(plat.webviews(), rotulo) && plat.webviews().focar(rotulo) && clicar_na_fila();
            }).value_or(false);
            if (!clicou) return void(falha = std::string(c.nome) + ": a aba não veio ou o clique não saiu");
            const bool clique = t->esperar_log(rotulo + " mensagem: qel-teste:clique", std::chrono::seconds(10));
            testes::rodar_argv({"xdotool", "key", "x"});
            const bool tecla = t->esperar_log(rotulo + " mensagem: qel-teste:tecla x", std::chrono::seconds(10));
            chegou.push_back(std::string(c.nome) + (clique ? ": clique" : ": sem clique") + (tecla ? ", tecla" : ", sem tecla"));
            // Out of the way of the next case's tab.
            no_principal([&] { return plat.webviews().fechar(rotulo); });
        }
    }, std::chrono::seconds(180));

    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    ASSERT_EQ(falha, "") << t->texto_do_log();
    std::vector<std::string> esperado;
    for (const auto& c : casos) esperado.push_back(std::string(c.nome) + ": clique, tecla");
    EXPECT_EQ(chegou, esperado) << t->texto_do_log();
}

}  // namespace
