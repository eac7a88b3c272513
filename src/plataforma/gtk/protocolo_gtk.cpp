// The qel:// scheme: serves the embedded asset table to our own pages. Registered secure and display-isolated, so
// no website can frame or navigate to it and most of a site's loads of it fail in the engine; the few that still
// reach this handler (a site's synchronous XMLHttpRequest) are refused here, before anything is read, unless our
// own page asked (esquema_interno.hpp). Decompression runs off the main thread, as the engine reads. Requests under kPrefixoServico go
// to the application instead (servico.hpp), with the webview that asked and their body.
#include "base/log.hpp"
#include "plataforma/ativos.hpp"
#include "plataforma/esquema_interno.hpp"
#include "plataforma/gtk/estado_gtk.hpp"
#include "plataforma/gtk/webviews_gtk.hpp"

#include <gio/gunixinputstream.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>


#include <unistd.h>

namespace plataforma::gtk {

namespace {

void responder_erro(WebKitURISchemeRequest* pedido, const char* texto) {
    GError* erro = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, texto);
    webkit_uri_scheme_request_finish_error(pedido, erro);
    g_error_free(erro);
}

// Finishes the request with the bytes of `fluxo` (taken): `tamanho` of them, of type `tipo`, under `status`, kept in
// the engine's cache as `cache` says.
void finalizar_com(WebKitURISchemeRequest* pedido, GInputStream* fluxo, gint64 tamanho, guint status, const char* tipo,
                   const char* cache) {
    WebKitURISchemeResponse* resposta = webkit_uri_scheme_response_new(fluxo, tamanho);
    webkit_uri_scheme_response_set_status(resposta, status, nullptr);
    webkit_uri_scheme_response_set_content_type(resposta, tipo);
    SoupMessageHeaders* cab = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(cab, "Content-Type", tipo);
    soup_message_headers_append(cab, "Cache-Control", cache);
    soup_message_headers_append(cab, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(resposta, cab);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(pedido, resposta);
    g_object_unref(resposta);
    g_object_unref(fluxo);
}

// An embedded asset as the engine reads it: decompressed a piece at a time as the engine asks, so no asset is
// ever held whole in this process (an office editor's bundle is 6 to 13 MB and is asked for at every opening).
// Not pollable, so GIO runs each read on one of its worker threads, one read at a time: the decompression stays
// off the main thread.
struct QelFluxoAtivo {
    GInputStream pai;
    LeitorAtivo* leitor;
};
struct QelFluxoAtivoClass {
    GInputStreamClass pai;
};
G_DEFINE_TYPE(QelFluxoAtivo, qel_fluxo_ativo, G_TYPE_INPUT_STREAM)

gssize fluxo_ativo_ler(GInputStream* fluxo, void* destino, gsize n, GCancellable*, GError** erro) {
    auto* f = reinterpret_cast<QelFluxoAtivo*>(fluxo);
    if (!f->leitor) return 0;
    auto lido = f->leitor->ler(std::span<char>(static_cast<char*>(destino), n));
    if (!lido) {
        base::log("protocolo", "{}", lido.error());
        g_set_error_literal(erro, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, lido.error().c_str());
        return -1;
    }
    return static_cast<gssize>(*lido);
}

// The decoder's memory goes as soon as the engine is done, not when the last reference to the stream goes.
gboolean fluxo_ativo_fechar(GInputStream* fluxo, GCancellable*, GError**) {
    auto* f = reinterpret_cast<QelFluxoAtivo*>(fluxo);
    delete f->leitor;
    f->leitor = nullptr;
    return TRUE;
}

void fluxo_ativo_finalizar(GObject* objeto) {
    auto* f = reinterpret_cast<QelFluxoAtivo*>(objeto);
    delete f->leitor;
    f->leitor = nullptr;
    G_OBJECT_CLASS(qel_fluxo_ativo_parent_class)->finalize(objeto);
}

void qel_fluxo_ativo_class_init(QelFluxoAtivoClass* classe) {
    G_OBJECT_CLASS(classe)->finalize = fluxo_ativo_finalizar;
    G_INPUT_STREAM_CLASS(classe)->read_fn = fluxo_ativo_ler;
    G_INPUT_STREAM_CLASS(classe)->close_fn = fluxo_ativo_fechar;
}

void qel_fluxo_ativo_init(QelFluxoAtivo* f) { f->leitor = nullptr; }

// How much of an asset one worker trip decompresses: the engine asks for a few KiB at a time, and the buffer
// answers most of those asks without a trip.
constexpr gsize kBufferAtivo = 256 * 1024;

GInputStream* fluxo_ativo_novo(const Ativo& a) {
    auto* f = static_cast<QelFluxoAtivo*>(g_object_new(qel_fluxo_ativo_get_type(), nullptr));
    f->leitor = new LeitorAtivo(a);
    GInputStream* buffer = g_buffered_input_stream_new_sized(G_INPUT_STREAM(f), std::min<gsize>(kBufferAtivo, a.tamanho_original + 1));
    g_object_unref(f);
    return buffer;
}

// The scheme is registered once per process on the shared web context; requests go to the back end alive now.
EstadoGtk* g_atual = nullptr;

// A request body as the engine hands it over: a stream read with blocking reads, off the main thread.
class CorpoGtk final : public CorpoServico {
public:
    explicit CorpoGtk(GInputStream* fluxo) : m_fluxo(fluxo) {}
    ~CorpoGtk() override { g_object_unref(m_fluxo); }
    CorpoGtk(const CorpoGtk&) = delete;
    CorpoGtk& operator=(const CorpoGtk&) = delete;
    std::expected<std::size_t, std::string> ler(std::span<char> destino) override {
        GError* erro = nullptr;
        const gssize n = g_input_stream_read(m_fluxo, destino.data(), destino.size(), nullptr, &erro);
        if (n < 0) {
            std::string texto = erro ? erro->message : "o corpo do pedido não pôde ser lido";
            g_clear_error(&erro);
            return std::unexpected(std::move(texto));
        }
        return static_cast<std::size_t>(n);
    }

private:
    GInputStream* m_fluxo;
};

// How much of a file answer is read from the disk at a time.
constexpr gsize kBufferArquivo = 1024 * 1024;

// One request handed to the application: answered once, on the main thread; one that the application lets go
// unanswered fails in the page instead of hanging there.
class PedidoPendente {
public:
    PedidoPendente(std::shared_ptr<FilaGtk> fila, WebKitURISchemeRequest* pedido) : m_fila(std::move(fila)), m_pedido(pedido) {
        g_object_ref(m_pedido);
    }
    ~PedidoPendente() {
        if (!m_respondido) postar(m_fila, [p = m_pedido] {
            responder_erro(p, "o aplicativo não respondeu");
            g_object_unref(p);
        });
    }
    PedidoPendente(const PedidoPendente&) = delete;
    PedidoPendente& operator=(const PedidoPendente&) = delete;
    void responder(RespostaServico r) {
        if (m_respondido.exchange(true)) return;
        auto resposta = std::make_shared<RespostaServico>(std::move(r));
        postar(m_fila, [p = m_pedido, resposta] {
            finalizar(p, *resposta);
            g_object_unref(p);
        });
    }

private:
    static void finalizar(WebKitURISchemeRequest* pedido, RespostaServico& r) {
        GInputStream* fluxo = nullptr;
        gint64 tamanho = 0;
        if (r.arquivo) {
            // A regular file cannot be polled, so the engine's reads of this stream run on GLib's worker threads:
            // a large buffer makes that one worker trip per kBufferArquivo, not one per piece the engine asks for.
            GInputStream* arquivo = g_unix_input_stream_new(r.arquivo.soltar(), TRUE);
            fluxo = g_buffered_input_stream_new_sized(arquivo, kBufferArquivo);
            g_object_unref(arquivo);
            tamanho = static_cast<gint64>(r.tamanho);
        } else {
            // The bytes stay where the application left them, in a string the stream frees with itself.
            auto* corpo = new std::string(std::move(r.corpo));
            fluxo = g_memory_input_stream_new_from_data(corpo->data(), static_cast<gssize>(corpo->size()), nullptr);
            g_object_set_data_full(G_OBJECT(fluxo), "qel-corpo", corpo, [](gpointer p) { delete static_cast<std::string*>(p); });
            tamanho = static_cast<gint64>(corpo->size());
        }
        finalizar_com(pedido, fluxo, tamanho, static_cast<guint>(r.status), r.tipo.c_str(), "no-store");
    }

    std::shared_ptr<FilaGtk> m_fila;
    WebKitURISchemeRequest* m_pedido;
    std::atomic<bool> m_respondido{false};
};

// The label of the webview that made the request; none for a webview the back end does not know.
std::optional<std::string> rotulo_do_pedido(const EstadoGtk& e, WebKitURISchemeRequest* pedido) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(pedido);
    if (!view) return std::nullopt;
    for (const auto& [rotulo, w] : e.webviews)
        if (w.view == view) return rotulo;
    return std::nullopt;
}

// Whether our own page asked: see esquema_interno.hpp.
bool pedido_nosso(const EstadoGtk& e, WebKitURISchemeRequest* pedido, const std::optional<std::string>& rotulo) {
    PedidoEsquemaInterno p;
    if (rotulo) {
        p.webview_nossa = true;
        const char* uri = webkit_web_view_get_uri(e.webviews.find(*rotulo)->second.view);
        p.endereco_webview = uri ? uri : "";
    }
    if (SoupMessageHeaders* cab = webkit_uri_scheme_request_get_http_headers(pedido)) {
        if (const char* o = soup_message_headers_get_one(cab, "Origin")) p.origem = o;
        if (const char* r = soup_message_headers_get_one(cab, "Referer")) p.referencia = r;
    }
    return esquema_interno_aceitar(p);
}

void servir(EstadoGtk& e, WebKitURISchemeRequest* pedido, std::string rotulo, std::string caminho, const char* uri) {
    PedidoServico p;
    p.rotulo = std::move(rotulo);
    const char* metodo = webkit_uri_scheme_request_get_http_method(pedido);
    p.metodo = metodo ? metodo : "GET";
    p.caminho = std::move(caminho);
    const std::string_view endereco(uri);
    if (const auto q = endereco.find('?'); q != std::string_view::npos) {
        p.consulta = std::string(endereco.substr(q + 1, endereco.find('#', q) - q - 1));
    }
    if (GInputStream* corpo = webkit_uri_scheme_request_get_http_body(pedido)) p.corpo = std::make_unique<CorpoGtk>(corpo);
    auto pendente = std::make_shared<PedidoPendente>(e.fila, pedido);
    if (!e.webviews_gtk) {
        pendente.reset();
        return;
    }
    e.webviews_gtk->publicar_servico(std::move(p), [pendente](RespostaServico r) { pendente->responder(std::move(r)); });
}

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
    // Not logged: a site that tries in a loop would fill the log.
    const auto rotulo = rotulo_do_pedido(e, pedido);
    if (!pedido_nosso(e, pedido, rotulo)) {
        responder_erro(pedido, "endereço interno recusado");
        return;
    }
    std::string caminho(webkit_uri_scheme_request_get_path(pedido) ? webkit_uri_scheme_request_get_path(pedido) : "");
    if (caminho.empty() || caminho == "/") caminho = "/index.html";
    if (caminho.starts_with(kPrefixoServico)) {
        servir(e, pedido, *rotulo, std::move(caminho), uri);
        return;
    }
    const auto ativo = ativo_procurar(caminho);
    if (!ativo) {
        responder_erro(pedido, "arquivo não encontrado");
        return;
    }
    finalizar_com(pedido, fluxo_ativo_novo(*ativo), static_cast<gint64>(ativo->tamanho_original), 200,
                  std::string(ativo->mime).c_str(), "no-cache");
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
    // Not CORS-enabled: our pages load only their own origin's files and addresses, which needs no CORS, and a
    // scheme open to CORS requests would let other origins ask for it.
    webkit_security_manager_register_uri_scheme_as_secure(seg, kEsquema);
    webkit_security_manager_register_uri_scheme_as_display_isolated(seg, kEsquema);
    filtro_contexto_configurar(contexto);
}

void protocolo_esquecer(EstadoGtk& e) {
    if (g_atual == &e) g_atual = nullptr;
}

}  // namespace plataforma::gtk
