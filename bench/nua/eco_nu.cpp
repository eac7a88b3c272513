// The baseline the bridge bench compares our bridge with: a bare GTK window whose WebKitGTK view has one
// script-message handler with reply that answers every message with the message's own text. Its page does what
// a page using such a bare channel for JSON would do, as our bridge's page does: stringify the argument, await
// the answer, parse it. After a warm-up it times N round trips and prints "eco <ms>", then quits.
//   eco_nu N AQUECIMENTO
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

gboolean ao_eco(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* reply, gpointer) {
    char* texto = jsc_value_to_string(valor);
    JSCValue* resposta = jsc_value_new_string(jsc_value_get_context(valor), texto);
    g_free(texto);
    webkit_script_message_reply_return_value(reply, resposta);
    g_object_unref(resposta);
    return TRUE;
}

void ao_fim(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer) {
    char* texto = jsc_value_to_string(webkit_javascript_result_get_js_value(r));
    std::printf("eco %s\n", texto);
    std::fflush(stdout);
    g_free(texto);
    gtk_main_quit();
}

void ao_carregar(WebKitWebView* vista, WebKitLoadEvent evento, gpointer dados) {
    if (evento != WEBKIT_LOAD_FINISHED) return;
    const std::string& laco = *static_cast<std::string*>(dados);
    webkit_web_view_evaluate_javascript(vista, laco.c_str(), static_cast<gssize>(laco.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int aquecimento = argc > 2 ? std::atoi(argv[2]) : 500;
    const std::string laco = "(async () => { const canal = window.webkit.messageHandlers.eco;"
                             " const ida = async (i) => JSON.parse(await canal.postMessage(JSON.stringify({msg: 'x', i})));"
                             " for (let i = 0; i < " + std::to_string(aquecimento) + "; i++) await ida(i);"
                             " const t0 = performance.now();"
                             " for (let i = 0; i < " + std::to_string(n) + "; i++) await ida(i);"
                             " window.webkit.messageHandlers.fim.postMessage(String(performance.now() - t0)); })();";
    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(janela), 900, 620);
    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, "eco", nullptr);
    g_signal_connect(conteudo, "script-message-with-reply-received::eco", G_CALLBACK(ao_eco), nullptr);
    webkit_user_content_manager_register_script_message_handler(conteudo, "fim");
    g_signal_connect(conteudo, "script-message-received::fim", G_CALLBACK(ao_fim), nullptr);
    GtkWidget* vista = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", conteudo, nullptr));
    g_signal_connect(vista, "load-changed", G_CALLBACK(ao_carregar), const_cast<std::string*>(&laco));
    gtk_container_add(GTK_CONTAINER(janela), vista);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), "about:blank");
    gtk_widget_show_all(janela);
    gtk_main();
    return 0;
}
