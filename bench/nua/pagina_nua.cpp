// The baseline the site-page bench compares Qel with: a bare GTK window holding one WebKitWebView and nothing else
// (it links GTK and WebKitGTK only). Given Qel's site scripts (--script, once per file, in Qel's order: the bench
// writes them as Qel puts them together) it adds them the way the platform layer does, at document start in the
// top frame only, with the web-process extension that carries their messages (from the folder named after
// --extensao). Either way a small reporter script of the bench's own is added, which tells this program when a
// page's load event has ended.
//   pagina_nua [--script ARQUIVO.js ...] [--extensao PASTA] [--perfil PASTA] [--antes ARQUIVO.js] [--clique SELETOR --espera MS] URL
// Without --clique the window shows URL until it is killed (the start-up half of the bench times it from outside).
// With --clique: once URL has loaded and MS more have passed, the link SELETOR is clicked, and the program prints
// on stdout, as milliseconds since the epoch: "clique" (when it clicked), then "carga" (the new page's load end),
// "pintura" (its first contentful paint) and "relato" (when its report of both came), and quits. --perfil keeps the engine's caches and store in PASTA (a warm start).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Once the page's load event has run to its end and its first contentful paint has happened, posts the address and
// the wall-clock times of both (milliseconds since the epoch, as the page's own clock gives them).
constexpr const char* kRelator =
    "addEventListener('load', () => setTimeout(() => { try {"
    " const n = performance.getEntriesByType('navigation')[0];"
    " const carga = n ? performance.timeOrigin + n.loadEventEnd : -1;"
    " const primeira = (l) => l.find((e) => e.name === 'first-contentful-paint');"
    " const enviar = (p) => window.webkit.messageHandlers.medida.postMessage(JSON.stringify({ url: location.href, carga,"
    " pintura: performance.timeOrigin + p.startTime }));"
    " const ja = primeira(performance.getEntriesByType('paint'));"
    " if (ja) enviar(ja);"
    " else new PerformanceObserver((l, o) => { const p = primeira(l.getEntries()); if (p) { o.disconnect(); enviar(p); } })"
    ".observe({ type: 'paint' });"
    " } catch (_) {} }, 0));";

double agora_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

double numero(const std::string& json, const char* chave) {
    const std::string k = std::string("\"") + chave + "\":";
    const auto p = json.find(k);
    return p == std::string::npos ? -1 : std::atof(json.c_str() + p + k.size());
}

struct Estado {
    WebKitWebView* vista = nullptr;
    std::string inicial;
    std::string seletor;
    int espera_ms = 0;
    bool clicou = false;
};

void ao_medir(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer dados) {
    auto* e = static_cast<Estado*>(dados);
    const double chegou = agora_ms();
    JSCValue* v = webkit_javascript_result_get_js_value(r);
    char* texto = jsc_value_to_string(v);
    const std::string json = texto ? texto : "";
    g_free(texto);
    if (e->seletor.empty()) return;
    if (!e->clicou) {
        // The first page has loaded: click after the wait.
        g_timeout_add(static_cast<guint>(e->espera_ms), +[](gpointer d) -> gboolean {
            auto* e = static_cast<Estado*>(d);
            e->clicou = true;
            std::printf("clique %.1f\n", agora_ms());
            std::fflush(stdout);
            const std::string js = "document.querySelector(" + std::string("'") + e->seletor + "').click();";
            webkit_web_view_evaluate_javascript(e->vista, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
            return G_SOURCE_REMOVE;
        }, e);
        return;
    }
    std::printf("carga %.1f\npintura %.1f\nrelato %.1f\n", numero(json, "carga"), numero(json, "pintura"), chegou);
    std::fflush(stdout);
    gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    Estado e;
    std::vector<std::string> scripts;
    std::string extensao, perfil, antes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool tem = i + 1 < argc;
        if (a == "--script" && tem) scripts.push_back(argv[++i]);
        else if (a == "--extensao" && tem) extensao = argv[++i];
        else if (a == "--perfil" && tem) perfil = argv[++i];
        else if (a == "--antes" && tem) antes = argv[++i];
        else if (a == "--clique" && tem) e.seletor = argv[++i];
        else if (a == "--espera" && tem) e.espera_ms = std::atoi(argv[++i]);
        else e.inicial = a;
    }
    if (e.inicial.empty()) {
        std::fprintf(stderr, "uso: pagina_nua [--script ARQUIVO.js ...] [--extensao PASTA] [--perfil PASTA] [--antes ARQUIVO.js]"
                             " [--clique SELETOR --espera MS] URL\n");
        return 2;
    }
    WebKitWebsiteDataManager* dados =
        perfil.empty() ? webkit_website_data_manager_new_ephemeral()
                       : webkit_website_data_manager_new("base-data-directory", (perfil + "/dados").c_str(), "base-cache-directory",
                                                         (perfil + "/cache").c_str(), nullptr);
    auto* contexto = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", dados, nullptr));
    g_object_unref(dados);
    if (!extensao.empty()) webkit_web_context_set_web_extensions_directory(contexto, extensao.c_str());
    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    const auto adicionar = [&](const std::string& fonte) {
        auto* s = webkit_user_script_new(fonte.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                         nullptr, nullptr);
        webkit_user_content_manager_add_script(conteudo, s);
        webkit_user_script_unref(s);
    };
    const auto de_arquivo = [&](const std::string& caminho) {
        gchar* fonte = nullptr;
        if (!g_file_get_contents(caminho.c_str(), &fonte, nullptr, nullptr)) return false;
        adicionar(fonte);
        g_free(fonte);
        return true;
    };
    // A script of the caller's before all others (a profiler's probes, say), with the page's console on stdout.
    if (!antes.empty() && !de_arquivo(antes)) return 2;
    for (const auto& s : scripts)
        if (!de_arquivo(s)) return 2;
    adicionar(kRelator);
    webkit_user_content_manager_register_script_message_handler(conteudo, "medida");
    g_signal_connect(conteudo, "script-message-received::medida", G_CALLBACK(ao_medir), &e);
    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(janela), 1280, 800);
    g_signal_connect(janela, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* vista = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, "user-content-manager", conteudo, nullptr));
    e.vista = WEBKIT_WEB_VIEW(vista);
    if (!antes.empty()) webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(e.vista), TRUE);
    gtk_container_add(GTK_CONTAINER(janela), vista);
    webkit_web_view_load_uri(e.vista, e.inicial.c_str());
    gtk_widget_show_all(janela);
    gtk_main();
    return 0;
}
