// The baseline the start-up bench compares Qel with: a bare GTK window holding one WebKitGTK view that loads the
// same index.html from the same embedded asset table, through a plain scheme handler, and nothing else: no
// bridge, no commands, no set-up. It prints "pronta" on stdout at the point Qel marks its opening (a zero timer
// queued once the page's scripts have run, posted back to the process), then quits.
//   janela_nua
#include "plataforma/ativos.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

void servir(WebKitURISchemeRequest* pedido, gpointer) {
    const char* caminho = webkit_uri_scheme_request_get_path(pedido);
    const auto ativo = plataforma::ativo_procurar(caminho ? caminho : "");
    std::optional<std::string> bytes = ativo ? plataforma::ativo_bytes(*ativo) : std::nullopt;
    if (!bytes) {
        GError* erro = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "não existe");
        webkit_uri_scheme_request_finish_error(pedido, erro);
        g_error_free(erro);
        return;
    }
    auto* copia = new std::string(std::move(*bytes));
    GInputStream* fluxo = g_memory_input_stream_new_from_data(copia->data(), static_cast<gssize>(copia->size()),
                                                             [](gpointer) {});
    g_object_set_data_full(G_OBJECT(fluxo), "bytes", copia, [](gpointer p) { delete static_cast<std::string*>(p); });
    const std::string mime(ativo->mime);
    webkit_uri_scheme_request_finish(pedido, fluxo, static_cast<gint64>(copia->size()), mime.c_str());
    g_object_unref(fluxo);
}

void ao_pronta(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
    std::puts("pronta");
    std::fflush(stdout);
    gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "sem DISPLAY: rode sob xvfb-run\n");
        return 1;
    }
    WebKitWebContext* contexto = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(contexto, "qel", servir, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(contexto), "qel");
    GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(janela), 1280, 800);
    WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(conteudo, "pronta");
    g_signal_connect(conteudo, "script-message-received::pronta", G_CALLBACK(ao_pronta), nullptr);
    WebKitUserScript* script = webkit_user_script_new(
        "document.addEventListener('DOMContentLoaded', () => setTimeout(() => "
        "window.webkit.messageHandlers.pronta.postMessage(0), 0));",
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(conteudo, script);
    webkit_user_script_unref(script);
    GtkWidget* vista = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, "user-content-manager", conteudo, nullptr));
    gtk_container_add(GTK_CONTAINER(janela), vista);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), "qel://app/index.html");
    gtk_widget_show_all(janela);
    gtk_main();
    return 0;
}
