// Request filtering of site tabs on WebKitGTK. The UI process cannot answer a page's request, so the decision is
// made in the web process (extensao/), for every request of a page whose view asked for a filter: a blocked
// request is sent to the scheme below instead, which answers 403 "Blocked" with an empty body. The set
// of domains is one file (the block list's mapped form) that each web process maps read-only; every process gets
// the current file and switch when it starts, and again whenever either changes.
#include "plataforma/gtk/webviews_gtk.hpp"

#include <memory>

namespace plataforma::gtk {

namespace {

constexpr const char* kEsquemaBloqueado = "qel-bloqueado";

// What every web process starts with, and what changes tell the running ones. One per process, like the web
// context it is handed through.
FiltroPedidos& filtro_atual() {
    static FiltroPedidos f;
    return f;
}

GVariant* filtro_variante(const FiltroPedidos& f) { return g_variant_new("(sb)", f.arquivo.c_str(), f.ligado ? TRUE : FALSE); }

void responder_bloqueado(WebKitURISchemeRequest* pedido, gpointer) {
    GInputStream* vazio = g_memory_input_stream_new();
    WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(vazio, 0);
    webkit_uri_scheme_response_set_status(r, 403, "Blocked");
    // Every blocked request is cross-site (same-site ones pass), and WebKit applies CORS to this answer: with no
    // header at all a page's fetch() of it fails as a network error instead of seeing the 403. The one header
    // exposes nothing beyond the status and the empty body.
    SoupMessageHeaders* cab = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(cab, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(r, cab);
    webkit_uri_scheme_request_finish_with_response(pedido, r);
    g_object_unref(r);
    g_object_unref(vazio);
}

void ao_iniciar_extensoes(WebKitWebContext* contexto, gpointer) {
    webkit_web_context_set_web_extensions_initialization_user_data(contexto, filtro_variante(filtro_atual()));
}

}  // namespace

void filtro_contexto_configurar(WebKitWebContext* contexto) {
    webkit_web_context_register_uri_scheme(contexto, kEsquemaBloqueado, responder_bloqueado, nullptr, nullptr);
    WebKitSecurityManager* seg = webkit_web_context_get_security_manager(contexto);
    // Secure, so an https page may load it as a subresource; CORS-enabled, so a blocked fetch() reaches it.
    webkit_security_manager_register_uri_scheme_as_secure(seg, kEsquemaBloqueado);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seg, kEsquemaBloqueado);
    g_signal_connect(contexto, "initialize-web-extensions", G_CALLBACK(ao_iniciar_extensoes), nullptr);
}

void WebviewsGtk::filtro_definir_impl(const FiltroPedidos& f) {
    afirmar_principal(m_e, "webviews.filtro_definir");
    filtro_atual() = f;
    for (WebKitWebContext* c : {m_e.contexto, m_e.contexto_privado}) {
        if (!c) continue;
        webkit_web_context_send_message_to_all_extensions(c, webkit_user_message_new("qel-bloqueio-filtro", filtro_variante(f)));
    }
}

bool WebviewsGtk::filtro_instalar_impl(std::string_view r, const std::string& host) {
    afirmar_principal(m_e, "webviews.filtro_instalar");
    auto* w = achar(r);
    if (!w || w->interna) return false;
    w->filtrada = true;
    // The page's process may already run: it learns at once. A process started later (a new page, a process
    // swapped on a cross-site navigation) asks on its own (filtro_mensagem).
    webkit_web_view_send_message_to_page(w->view, webkit_user_message_new("qel-bloqueio-aba", g_variant_new("(s)", host.c_str())),
                                         nullptr, nullptr, nullptr);
    return true;
}

bool filtro_mensagem(EstadoGtk& e, const std::string& rotulo, WebKitUserMessage* mensagem) {
    const char* nome = webkit_user_message_get_name(mensagem);
    auto it = e.webviews.find(rotulo);
    if (g_strcmp0(nome, "qel-bloqueio-pergunta") == 0) {
        const bool filtrada = it != e.webviews.end() && it->second.filtrada;
        webkit_user_message_send_reply(
            mensagem, webkit_user_message_new("qel-bloqueio-resposta", g_variant_new("(b)", filtrada ? TRUE : FALSE)));
        return true;
    }
    if (g_strcmp0(nome, "qel-bloqueou") == 0) {
        GVariant* p = webkit_user_message_get_parameters(mensagem);
        if (it != e.webviews.end() && it->second.filtrada && e.webviews_gtk && p &&
            g_variant_is_of_type(p, G_VARIANT_TYPE("(s)"))) {
            const char* url = nullptr;
            g_variant_get(p, "(&s)", &url);
            e.webviews_gtk->publicar_bloqueio(PedidoBloqueado{rotulo, url ? url : ""});
        }
        return true;
    }
    return false;
}

}  // namespace plataforma::gtk
