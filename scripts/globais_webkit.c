// Prints what a script given as its argument returns (a string) in a blank page of WebKitGTK, with the settings
// the shell page runs with (the camera and microphone on): scripts/globais_do_navegador.mjs asks it for the names
// every page's global object has. Run under an X server (xvfb-run).
//
//   cc globais_webkit.c $(pkg-config --cflags --libs webkit2gtk-4.1) -o globais_webkit
//   xvfb-run ./globais_webkit 'SCRIPT'
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static const char* g_script;
static int g_codigo = 1;

static void ao_avaliar(GObject* objeto, GAsyncResult* resultado, gpointer laco) {
    GError* erro = NULL;
    JSCValue* valor = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(objeto), resultado, &erro);
    if (!valor) {
        fprintf(stderr, "o script falhou: %s\n", erro->message);
        g_error_free(erro);
    } else {
        char* texto = jsc_value_to_string(valor);
        fputs(texto, stdout);
        fputc('\n', stdout);
        g_free(texto);
        g_object_unref(valor);
        g_codigo = 0;
    }
    g_main_loop_quit(laco);
}

static void ao_carregar(WebKitWebView* vista, WebKitLoadEvent evento, gpointer laco) {
    if (evento != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_evaluate_javascript(vista, g_script, -1, NULL, NULL, NULL, ao_avaliar, laco);
}

static gboolean ao_esgotar(gpointer laco) {
    fprintf(stderr, "a página não respondeu em 60 s\n");
    g_main_loop_quit(laco);
    return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "uso: globais_webkit SCRIPT\n");
        return 2;
    }
    g_script = argv[1];
    gtk_init(&argc, &argv);
    GMainLoop* laco = g_main_loop_new(NULL, FALSE);
    WebKitWebView* vista = WEBKIT_WEB_VIEW(webkit_web_view_new());
    webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(vista), TRUE);
    GtkWidget* janela = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(janela), GTK_WIDGET(vista));
    gtk_widget_show_all(janela);
    g_signal_connect(vista, "load-changed", G_CALLBACK(ao_carregar), laco);
    g_timeout_add_seconds(60, ao_esgotar, laco);
    // localhost counts as a secure origin, like the shell page's own scheme: the secure-only globals are there.
    webkit_web_view_load_html(vista, "<!doctype html><title>globais</title>", "http://localhost/");
    g_main_loop_run(laco);
    return g_codigo;
}
