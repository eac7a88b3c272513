/* The web-process side of site tabs, loaded by WebKit into every web process from the folder beside the
 * executable. It gives each page's top frame, and only the top frame, window.chrome.webview.postMessage: a string
 * of at most 256 KiB (UTF-8) goes to the page's view as the user message "qel-site" with the document's address
 * and the text; anything else is dropped here. It also tells the view when the top document's DOMContentLoaded
 * fires ("qel-dom"). Built without sanitizers: the web process carries no sanitizer runtime. */
#include <webkit2/webkit-web-extension.h>

#include <string.h>

#define QEL_MENSAGEM_MAXIMA (256u * 1024u)

static void enviar(WebKitWebPage* pagina, const char* nome, GVariant* parametros) {
    webkit_web_page_send_message_to_view(pagina, webkit_user_message_new(nome, parametros), NULL, NULL, NULL);
}

static void postar(GPtrArray* argumentos, gpointer dados) {
    WebKitWebPage* pagina = WEBKIT_WEB_PAGE(dados);
    if (!argumentos || argumentos->len < 1) return;
    JSCValue* valor = g_ptr_array_index(argumentos, 0);
    if (!jsc_value_is_string(valor)) return; /* objects and other values are not messages */
    char* texto = jsc_value_to_string(valor);
    if (!texto) return;
    const size_t n = strlen(texto); /* up to the first NUL */
    if (n <= QEL_MENSAGEM_MAXIMA && g_utf8_validate(texto, (gssize)n, NULL)) {
        const char* uri = webkit_web_page_get_uri(pagina); /* the top document's address */
        enviar(pagina, "qel-site", g_variant_new("(ss)", uri ? uri : "", texto));
    }
    g_free(texto);
}

static void ao_limpar_janela(WebKitScriptWorld* mundo, WebKitWebPage* pagina, WebKitFrame* quadro, gpointer dados) {
    (void)dados;
    if (!webkit_frame_is_main_frame(quadro)) return;
    JSCContext* ctx = webkit_frame_get_js_context_for_script_world(quadro, mundo);
    JSCValue* global = jsc_context_get_global_object(ctx);
    JSCValue* chrome = jsc_value_object_get_property(global, "chrome");
    if (!chrome || !jsc_value_is_object(chrome)) {
        if (chrome) g_object_unref(chrome);
        chrome = jsc_value_new_object(ctx, NULL, NULL);
        jsc_value_object_define_property_data(global, "chrome", JSC_VALUE_PROPERTY_CONFIGURABLE, chrome);
    }
    JSCValue* webview = jsc_value_new_object(ctx, NULL, NULL);
    /* The page keeps its own reference to the function; the page outlives it. */
    JSCValue* funcao = jsc_value_new_function_variadic(ctx, "postMessage", G_CALLBACK(postar), pagina, NULL, G_TYPE_NONE);
    jsc_value_object_define_property_data(webview, "postMessage", JSC_VALUE_PROPERTY_CONFIGURABLE, funcao);
    jsc_value_object_define_property_data(chrome, "webview", JSC_VALUE_PROPERTY_CONFIGURABLE, webview);
    g_object_unref(funcao);
    g_object_unref(webview);
    g_object_unref(chrome);
    g_object_unref(global);
    g_object_unref(ctx);
}

static void ao_documento_carregado(WebKitWebPage* pagina, gpointer dados) {
    (void)dados;
    enviar(pagina, "qel-dom", NULL);
}

static void ao_criar_pagina(WebKitWebExtension* extensao, WebKitWebPage* pagina, gpointer dados) {
    (void)extensao;
    (void)dados;
    g_signal_connect(pagina, "document-loaded", G_CALLBACK(ao_documento_carregado), NULL);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extensao) {
    g_signal_connect(extensao, "page-created", G_CALLBACK(ao_criar_pagina), NULL);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(ao_limpar_janela), NULL);
}
