/* The web-process side of site tabs, loaded by WebKit into every web process from the folder beside the executable.
 * It gives each page's top frame, and only the top frame, window.chrome.webview.postMessage: a string of at most
 * 256 KiB (UTF-8) goes to the page's view as the user message "qel-site" with the document's address and the text,
 * within the page's budget (below); anything else is dropped here. A document's script may call the function after
 * its page object has gone (a navigation that moved the tab to another web process, the back/forward cache, a page
 * that kept the function and calls it from a timer or its unload handler, a popup of its origin that kept it): the
 * function holds no page, only the page's id and the document's own address, and posts nothing once no page of that
 * id is left, nor while its document is not the page's current top document. It also tells the view when the top
 * document's DOMContentLoaded fires ("qel-dom"). It filters the requests of site tabs whose view asked for it: a
 * request the block list blocks goes to the qel-bloqueado scheme instead (an empty 403), and the view hears
 * "qel-bloqueou" with its address. It puts the page's selection on every right-click menu, for the view's own items.
 * Built without sanitizers: the web process carries no sanitizer runtime. */
#include <webkit2/webkit-web-extension.h>

#include "plataforma/gtk/extensao/bloqueio_extensao.h"

#include <string.h>
#include <unistd.h>

#define QEL_MENSAGEM_MAXIMA (256u * 1024u)

/* What a page may post per second, and how much of it at once, before anything crosses to the application: the
 * application's own budget per tab (abas/limite.hpp: 200 messages and 4 MiB a second) drops the rest anyway, but
 * only after the engine has carried every byte across and the application's main thread has read it. Three pages
 * posting 100 messages of 256 KiB a second (75 MB/s) kept the engine's receiving threads and the main thread so busy
 * that an application on one processor left every page's messages, the quiet ones too, a second or more late.
 * Twice the application's rate in messages, its rate in bytes, and a second's worth at once: no page of ours comes
 * near it (a translation posts under 0.5 MB/s, the scroll reporter 10 messages a second). */
#define QEL_POSTAGENS_POR_SEGUNDO 400.0
#define QEL_BYTES_POR_SEGUNDO (4.0 * 1024 * 1024)
#define QEL_FOLGA_SEGUNDOS 1.0
#define QEL_BALDE "qel-balde"

/* A page's bucket of messages and bytes, full at first; it fills at the rates above up to a second's worth. */
typedef struct {
    double mensagens, bytes;
    gint64 cheio_em; /* monotonic microseconds */
} Balde;

/* Takes one message of `n` bytes from the page's bucket; FALSE when it does not hold it (the message is dropped). */
static gboolean cobrar(WebKitWebPage* pagina, size_t n) {
    Balde* b = g_object_get_data(G_OBJECT(pagina), QEL_BALDE);
    const gint64 agora = g_get_monotonic_time();
    if (!b) {
        b = g_new0(Balde, 1);
        b->mensagens = QEL_POSTAGENS_POR_SEGUNDO * QEL_FOLGA_SEGUNDOS;
        b->bytes = QEL_BYTES_POR_SEGUNDO * QEL_FOLGA_SEGUNDOS;
        b->cheio_em = agora;
        g_object_set_data_full(G_OBJECT(pagina), QEL_BALDE, b, g_free);
    }
    const double passou = (double)(agora - b->cheio_em) / G_USEC_PER_SEC;
    b->cheio_em = agora;
    b->mensagens = MIN(QEL_POSTAGENS_POR_SEGUNDO * QEL_FOLGA_SEGUNDOS, b->mensagens + passou * QEL_POSTAGENS_POR_SEGUNDO);
    b->bytes = MIN(QEL_BYTES_POR_SEGUNDO * QEL_FOLGA_SEGUNDOS, b->bytes + passou * QEL_BYTES_POR_SEGUNDO);
    if (b->mensagens < 1.0 || b->bytes < (double)n) return FALSE;
    b->mensagens -= 1.0;
    b->bytes -= (double)n;
    return TRUE;
}

static void enviar(WebKitWebPage* pagina, const char* nome, GVariant* parametros) {
    webkit_web_page_send_message_to_view(pagina, webkit_user_message_new(nome, parametros), NULL, NULL, NULL);
}

/* What one document's postMessage holds: the id of its page, looked up again on every call, and the document's
 * own address, taken when its window object was made (before any of its scripts ran), so a document that outlives
 * its place in the tab never posts under the address of the document that followed it. */
typedef struct {
    guint64 pagina;
    char* endereco;
} Canal;

static WebKitWebExtension* g_extensao = NULL;

static void canal_liberar(gpointer dados) {
    Canal* canal = dados;
    g_free(canal->endereco);
    g_free(canal);
}

/* Whether the call comes from the page's current top document. A function runs in the context of the document
 * that made it, and the top frame's context is its current document's: a document the tab moved away from (kept
 * alive by a popup of its origin that holds its function, or by the back/forward cache) is another context, and one
 * that the cache gives back is the frame's own again. A same-origin frame calling its parent's function speaks for
 * the parent, as it could make the parent post anyway. */
static gboolean do_documento_atual(WebKitWebPage* pagina) {
    JSCContext* chamador = jsc_context_get_current();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* quadro = webkit_web_page_get_main_frame(pagina);
    G_GNUC_END_IGNORE_DEPRECATIONS
    JSCContext* atual = quadro ? webkit_frame_get_js_context(quadro) : NULL;
    const gboolean sim = chamador && atual == chamador;
    if (atual) g_object_unref(atual);
    return sim;
}

static void postar(GPtrArray* argumentos, gpointer dados) {
    const Canal* canal = dados;
    WebKitWebPage* pagina = g_extensao ? webkit_web_extension_get_page(g_extensao, canal->pagina) : NULL;
    if (!pagina) return; /* the page went: there is no view to post to */
    if (!do_documento_atual(pagina)) return;
    if (!argumentos || argumentos->len < 1) return;
    JSCValue* valor = g_ptr_array_index(argumentos, 0);
    if (!jsc_value_is_string(valor)) return; /* objects and other values are not messages */
    char* texto = jsc_value_to_string(valor);
    if (!texto) return;
    const size_t n = strlen(texto); /* up to the first NUL */
    if (n <= QEL_MENSAGEM_MAXIMA && cobrar(pagina, n) && g_utf8_validate(texto, (gssize)n, NULL))
        enviar(pagina, "qel-site", g_variant_new("(ss)", canal->endereco, texto));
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
    Canal* canal = g_new0(Canal, 1);
    canal->pagina = webkit_web_page_get_id(pagina);
    const char* uri = webkit_frame_get_uri(quadro); /* the new document's, as no script of it has run yet */
    canal->endereco = g_strdup(uri ? uri : "");
    /* The function owns its channel: it goes when the document's last reference to the function does. */
    JSCValue* funcao = jsc_value_new_function_variadic(ctx, "postMessage", G_CALLBACK(postar), canal, canal_liberar, G_TYPE_NONE);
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

/* ---- request filtering ---- */

#define QEL_FILTRAR "qel-filtrar"
#define QEL_DESTINO_BLOQUEADO "qel-bloqueado://pedido/"

static void filtrar_pagina(WebKitWebPage* pagina) { g_object_set_data(G_OBJECT(pagina), QEL_FILTRAR, GINT_TO_POINTER(1)); }

static gboolean ao_enviar_pedido(WebKitWebPage* pagina, WebKitURIRequest* pedido, WebKitURIResponse* redirecionada, gpointer dados) {
    (void)redirecionada;
    (void)dados;
    if (!g_object_get_data(G_OBJECT(pagina), QEL_FILTRAR)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(pedido);
    const char* da_pagina = webkit_web_page_get_uri(pagina);
    /* The top document's own request: a navigation is never blocked (its host becomes the page's). */
    if (!uri || (da_pagina && strcmp(uri, da_pagina) == 0)) return FALSE;
    if (!qel_bloqueio_decidir(uri, da_pagina)) return FALSE;
    enviar(pagina, "qel-bloqueou", g_variant_new("(s)", uri));
    webkit_uri_request_set_uri(pedido, QEL_DESTINO_BLOQUEADO);
    return FALSE;
}

static void ao_responder_pergunta(GObject* origem, GAsyncResult* resultado, gpointer dados) {
    (void)dados;
    WebKitWebPage* pagina = WEBKIT_WEB_PAGE(origem);
    WebKitUserMessage* resposta = webkit_web_page_send_message_to_view_finish(pagina, resultado, NULL);
    if (!resposta) return;
    GVariant* p = webkit_user_message_get_parameters(resposta);
    gboolean filtrada = FALSE;
    if (p && g_variant_is_of_type(p, G_VARIANT_TYPE("(b)"))) g_variant_get(p, "(b)", &filtrada);
    if (filtrada) filtrar_pagina(pagina);
    g_object_unref(resposta);
}

static gboolean ao_mensagem_da_view(WebKitWebPage* pagina, WebKitUserMessage* mensagem, gpointer dados) {
    (void)dados;
    if (g_strcmp0(webkit_user_message_get_name(mensagem), "qel-bloqueio-aba") != 0) return FALSE;
    filtrar_pagina(pagina);
    return TRUE;
}

static void filtro_aplicar(GVariant* p) {
    if (!p || !g_variant_is_of_type(p, G_VARIANT_TYPE("(sb)"))) return;
    const char* arquivo = NULL;
    gboolean ligado = TRUE;
    g_variant_get(p, "(&sb)", &arquivo, &ligado);
    qel_bloqueio_definir(arquivo, ligado);
}

static gboolean ao_mensagem_do_contexto(WebKitWebExtension* extensao, WebKitUserMessage* mensagem, gpointer dados) {
    (void)extensao;
    (void)dados;
    if (g_strcmp0(webkit_user_message_get_name(mensagem), "qel-bloqueio-filtro") != 0) return FALSE;
    filtro_aplicar(webkit_user_message_get_parameters(mensagem));
    return TRUE;
}

/* ---- the right-click menu: the page's selection, as the view cannot read it ---- */

static gboolean ao_menu(WebKitWebPage* pagina, WebKitContextMenu* menu, WebKitWebHitTestResult* alvo, gpointer dados) {
    (void)alvo;
    (void)dados;
    char* texto = NULL;
    /* Deprecated since 2.48 (frames of other sites may live in other processes) with no replacement for the top
     * frame of a page; the selection read here is the top frame's. */
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* quadro = webkit_web_page_get_main_frame(pagina);
    G_GNUC_END_IGNORE_DEPRECATIONS
    /* A world of our own: the page's scripts cannot replace getSelection or String there. */
    static WebKitScriptWorld* mundo = NULL;
    if (!mundo) mundo = webkit_script_world_new();
    JSCContext* ctx = quadro ? webkit_frame_get_js_context_for_script_world(quadro, mundo) : NULL;
    if (ctx) {
        JSCValue* v = jsc_context_evaluate(ctx, "String(window.getSelection ? window.getSelection() : '')", -1);
        if (v && jsc_value_is_string(v)) texto = jsc_value_to_string(v);
        if (v) g_object_unref(v);
        g_object_unref(ctx);
    }
    const gboolean tem = texto && *texto;
    webkit_context_menu_set_user_data(menu, g_variant_new("(bs)", tem, texto ? texto : ""));
    g_free(texto);
    return FALSE;
}

static void ao_criar_pagina(WebKitWebExtension* extensao, WebKitWebPage* pagina, gpointer dados) {
    (void)extensao;
    (void)dados;
    g_signal_connect(pagina, "document-loaded", G_CALLBACK(ao_documento_carregado), NULL);
    g_signal_connect(pagina, "send-request", G_CALLBACK(ao_enviar_pedido), NULL);
    g_signal_connect(pagina, "user-message-received", G_CALLBACK(ao_mensagem_da_view), NULL);
    g_signal_connect(pagina, "context-menu", G_CALLBACK(ao_menu), NULL);
    /* The application's memory watch follows the process each page lives in, and a page moved to a new process says so
     * from there. */
    enviar(pagina, "qel-processo", g_variant_new("(u)", (guint32)getpid()));
    /* A page in a process started after its view installed the filter (a new process for a navigation) asks. */
    webkit_web_page_send_message_to_view(pagina, webkit_user_message_new("qel-bloqueio-pergunta", NULL), NULL, ao_responder_pergunta, NULL);
}

G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extensao, GVariant* dados) {
    g_extensao = extensao; /* lives as long as the web process */
    filtro_aplicar(dados);
    g_signal_connect(extensao, "page-created", G_CALLBACK(ao_criar_pagina), NULL);
    g_signal_connect(extensao, "user-message-received", G_CALLBACK(ao_mensagem_do_contexto), NULL);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(ao_limpar_janela), NULL);
}
