// The engine may tell a new view ready to show more than once (its menu's "open link in new window" did, twice for
// one view): on the real WebKitGTK back end under Xvfb, each of a page's two kinds of request, window.open with a
// size (a window) and without (a tab, the view dropped), is told twice, and the view is still given to one window, or
// dropped, once: one popup window, one tab asked for, no GTK or GLib complaint.
#include "app_gtk.hpp"
#include "criar.hpp"
#include "espia.hpp"

#include "abas/comandos.hpp"
#include "lib/principal_esperar.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qel;

constexpr const char* kPedidos = R"HTML(<!doctype html><title>pedidos</title>
<body style="margin:0"><button id="b" style="position:fixed;inset:0;width:100%;height:100%">abrir</button><script>
let cliques = 0;
document.getElementById('b').addEventListener('click', () => {
  const com = ++cliques === 1;
  const w = com ? window.open('/alvo.html?janela', '_blank', 'width=300,height=200') : window.open('/alvo.html?aba');
  window.chrome.webview.postMessage('qel-teste:clique ' + cliques + (w ? ' aberta' : ' recusada'));
});
window.chrome.webview.postMessage('qel-teste:pronta');
</script></body>)HTML";

// Every view the engine tells ready to show is told so again at once, inside the engine's own telling and before
// anything the first one posted has run, as the engine's double did; and held, so it outlives what a second drop would
// do to it (main thread only).
std::vector<WebKitWebView*> g_prontas;

gboolean ao_pronta(GSignalInvocationHint*, guint, const GValue* valores, gpointer) {
    auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&valores[0]));
    if (std::find(g_prontas.begin(), g_prontas.end(), view) != g_prontas.end()) return TRUE;
    g_prontas.push_back(WEBKIT_WEB_VIEW(g_object_ref(view)));
    g_signal_emit_by_name(view, "ready-to-show");
    return TRUE;
}

// GTK's and GLib's warnings and criticals, counted (from any thread) and then written as usual. GTK logs through the
// structured writer, which a process sets once.
std::atomic<int> g_queixas{0};
std::mutex g_trava;
std::vector<std::string> g_textos;
GLogWriterOutput escrever(GLogLevelFlags nivel, const GLogField* campos, gsize n, gpointer dados) {
    std::string dominio, texto;
    for (gsize i = 0; i < n; ++i) {
        const std::string chave = campos[i].key;
        if (campos[i].length >= 0) continue;  // the texts we read are NUL-terminated
        if (chave == "GLIB_DOMAIN") dominio = static_cast<const char*>(campos[i].value);
        if (chave == "MESSAGE") texto = static_cast<const char*>(campos[i].value);
    }
    if ((nivel & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) && (dominio == "Gtk" || dominio.starts_with("GLib"))) {
        ++g_queixas;
        std::lock_guard<std::mutex> t(g_trava);
        g_textos.push_back(dominio + ": " + texto);
    }
    return g_log_writer_default(nivel, campos, n, dados);
}
void contar_queixas() {
    static std::once_flag uma;
    std::call_once(uma, [] { g_log_set_writer_func(escrever, nullptr, nullptr); });
    g_queixas = 0;
    std::lock_guard<std::mutex> t(g_trava);
    g_textos.clear();
}

int janelas_com_titulo(const std::string& titulo) {
    int n = 0;
    GList* todas = gtk_window_list_toplevels();
    for (GList* l = todas; l; l = l->next)
        if (const char* t = gtk_window_get_title(GTK_WINDOW(l->data)); t && titulo == t) ++n;
    g_list_free(todas);
    return n;
}

TEST(JanelasNovasGtk, AViewToldReadyTwiceIsGivenOrDroppedOnce) {
    auto t = testes::AppGtk::criar("janelas_novas_gtk");
    ASSERT_TRUE(t) << "sem DISPLAY: rode sob xvfb-run";
    auto& plat = t->plat;
    auto& app = t->app;
    t->servidor.Get("/pedidos.html", [](const httplib::Request&, httplib::Response& r) { r.set_content(kPedidos, "text/html"); });
    t->servidor.Get("/alvo.html", [](const httplib::Request&, httplib::Response& r) { r.set_content("<title>alvo</title>alvo", "text/html"); });
    t->servir();
    ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 1000, 700, true, true}));
    gpointer classe = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);  // its signals exist once the class does
    const guint sinal = g_signal_lookup("ready-to-show", WEBKIT_TYPE_WEB_VIEW);
    ASSERT_NE(sinal, 0u);
    const gulong gancho = g_signal_add_emission_hook(sinal, 0, ao_pronta, nullptr, nullptr);
    contar_queixas();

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
    const auto no_log = [&](const std::string& trecho) {
        if (t->esperar_log(trecho)) return true;
        if (falha.empty()) falha = "não apareceu no log: " + trecho;
        return false;
    };
    const auto no_principal = [&](auto fn) { return no_principal_ate(app, std::chrono::seconds(10), fn); };
    const auto contar = [&](const std::string& inicio) {
        const auto ev = plat.espia().vistos();
        return std::count_if(ev.begin(), ev.end(), [&](const std::string& e) { return e.starts_with(inicio); });
    };
    const auto pedir = [&](int clique) {
        testes::rodar_argv({"xdotool", "mousemove", "500", "350", "click", "1"});
        return no_log("qel-teste:clique " + std::to_string(clique) + " aberta");
    };
    int janelas = -1;
    const int codigo = testes::rodar_roteiro(plat, [&] {
        [&] {
            auto r = abas::aba_criar_webview(app, {kRotulo, t->endereco("/pedidos.html"), {0, 0, 1000, 700}, std::nullopt, false});
            if (!r) return void(falha = "aba_criar: " + r.error());
            if (!no_log(std::string(kRotulo) + " mensagem: qel-teste:pronta") || !no_log(std::string(kRotulo) + " carregando: terminou")) return;
            no_principal([&] { return plat.janelas().focar("main"); });
            if (!pedir(1)) return;
            if (!esperar([&] { return no_principal([] { return janelas_com_titulo("127.0.0.1"); }).value_or(0) > 0; }, "a janela do pop-up")) return;
            if (!pedir(2)) return;
            if (!esperar([&] { return contar("aba-nova-pedida") > 0; }, "a aba pedida")) return;
            if (!esperar([&] { return no_principal([] { return g_prontas.size(); }).value_or(0) == 2; }, "as duas views prontas")) return;
            janelas = no_principal([] { return janelas_com_titulo("127.0.0.1"); }).value_or(-1);
        }();
    }, std::chrono::seconds(120));

    // After the views' own drops, which were posted before this: a second drop would have released them already.
    no_principal([&] {
        g_signal_remove_emission_hook(sinal, gancho);
        for (auto* v : g_prontas) g_object_unref(v);
        g_prontas.clear();
        return true;
    });
    g_type_class_unref(classe);
    ASSERT_EQ(codigo, 0) << "tempo esgotado";
    const std::string texto = t->texto_do_log();
    EXPECT_EQ(falha, "") << texto;
    EXPECT_EQ(janelas, 1) << "one window for the sized request";
    EXPECT_EQ(contar("aba-nova-pedida \"" + t->endereco("/alvo.html?aba") + "\""), 1);
    EXPECT_EQ(contar("aba-nova-pedida"), 1) << "one tab asked for";
    std::lock_guard<std::mutex> trava(g_trava);
    EXPECT_EQ(g_queixas.load(), 0) << (g_textos.empty() ? "" : g_textos.front());
}

}  // namespace
