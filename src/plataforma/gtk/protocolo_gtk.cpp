// The qel:// scheme: serves the embedded asset table to our own pages. Registered secure and display-isolated, so
// no website can load, frame or navigate to it. Decompression runs off the main thread.
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "plataforma/ativos.hpp"
#include "plataforma/gtk/estado_gtk.hpp"

#include <utility>

#include <cstring>

#include <unistd.h>

namespace plataforma::gtk {

namespace {

void responder_erro(WebKitURISchemeRequest* pedido, const char* texto) {
    GError* erro = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, texto);
    webkit_uri_scheme_request_finish_error(pedido, erro);
    g_error_free(erro);
}

// The scheme is registered once per process on the shared web context; requests go to the back end alive now.
EstadoGtk* g_atual = nullptr;

void ao_pedir(WebKitURISchemeRequest* pedido, gpointer) {
    if (!g_atual) {
        responder_erro(pedido, "o aplicativo está encerrando");
        return;
    }
    auto& e = *g_atual;
    const char* uri = webkit_uri_scheme_request_get_uri(pedido);
    if (!g_str_has_prefix(uri, kPrefixoInterno)) {
        responder_erro(pedido, "endereço interno desconhecido");
        return;
    }
    std::string caminho(webkit_uri_scheme_request_get_path(pedido) ? webkit_uri_scheme_request_get_path(pedido) : "");
    if (caminho.empty() || caminho == "/") caminho = "/index.html";
    const auto ativo = ativo_procurar(caminho);
    if (!ativo) {
        responder_erro(pedido, "arquivo não encontrado");
        return;
    }
    g_object_ref(pedido);
    base::runtime().bloqueante([fila = e.fila, pedido, a = *ativo] {
        auto bytes = ativo_bytes(a);
        postar(fila, [pedido, a, bytes = std::move(bytes)]() mutable {
            if (!bytes) {
                responder_erro(pedido, "ativo danificado");
            } else {
                const auto n = bytes->size();
                auto* copia = static_cast<char*>(g_malloc(n ? n : 1));
                if (n) std::memcpy(copia, bytes->data(), n);
                GInputStream* fluxo = g_memory_input_stream_new_from_data(copia, static_cast<gssize>(n), g_free);
                WebKitURISchemeResponse* resposta = webkit_uri_scheme_response_new(fluxo, static_cast<gint64>(n));
                const std::string mime(a.mime);
                webkit_uri_scheme_response_set_content_type(resposta, mime.c_str());
                SoupMessageHeaders* cab = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
                soup_message_headers_append(cab, "Content-Type", mime.c_str());
                soup_message_headers_append(cab, "Cache-Control", "no-cache");
                soup_message_headers_append(cab, "X-Content-Type-Options", "nosniff");
                webkit_uri_scheme_response_set_http_headers(resposta, cab);  // takes the headers
                webkit_uri_scheme_request_finish_with_response(pedido, resposta);
                g_object_unref(resposta);
                g_object_unref(fluxo);
            }
            g_object_unref(pedido);
        });
    });
}

}  // namespace

void protocolo_registrar(EstadoGtk& e) {
    e.contexto = contexto_do_processo();
    g_atual = &e;
    contexto_configurar(e, e.contexto);
}

void contexto_configurar(EstadoGtk&, WebKitWebContext* contexto) {
    // The process's context is shared by every back end the process builds: configure a context only once.
    if (g_object_get_data(G_OBJECT(contexto), "qel-esquema")) return;
    g_object_set_data(G_OBJECT(contexto), "qel-esquema", GINT_TO_POINTER(1));
    // The site-message extension comes only from beside our own executable, before any web process starts.
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        gchar* pasta = g_path_get_dirname(exe);
        gchar* extensoes = g_build_filename(pasta, "qel-extensao", nullptr);
        webkit_web_context_set_web_extensions_directory(contexto, extensoes);
        g_free(extensoes);
        g_free(pasta);
    }
    webkit_web_context_register_uri_scheme(contexto, kEsquema, ao_pedir, nullptr, nullptr);
    downloads_conectar(contexto);
    WebKitSecurityManager* seg = webkit_web_context_get_security_manager(contexto);
    webkit_security_manager_register_uri_scheme_as_secure(seg, kEsquema);
    webkit_security_manager_register_uri_scheme_as_display_isolated(seg, kEsquema);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(seg, kEsquema);
    filtro_contexto_configurar(contexto);
}

void protocolo_esquecer(EstadoGtk& e) {
    if (g_atual == &e) g_atual = nullptr;
}

}  // namespace plataforma::gtk
