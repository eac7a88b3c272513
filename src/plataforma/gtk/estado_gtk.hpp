#pragma once
// What the GTK back end's parts share. Included only inside gtk/.
#include "plataforma/plataforma.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <deque>
#include <optional>
#include <string>
#include <thread>

namespace plataforma::gtk {

extern const char kPonteJs[];
extern const char kSiteJs[];

// The scheme and host our embedded pages are served under: qel://app/<path>.
inline constexpr const char* kEsquema = "qel";
inline constexpr const char* kPrefixoInterno = "qel://app/";

struct JanelaGtk {
    GtkWidget* janela = nullptr;   // GtkWindow
    GtkWidget* camadas = nullptr;  // GtkOverlay: the page fills it, child webviews are placed over it
    bool minimizada = false;
};

struct WebviewGtk {
    std::string janela;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* conteudo = nullptr;
    bool interna = false;
};

// Main-thread posts: a queue drained by one idle source, so order is kept. Always queued, even from the main thread
// (a post never re-enters its caller) and before the loop runs; dropped once the loop has ended. Shared, so work
// that outlives its back end (a file read for a page that went away) posts into a closed queue, not freed memory.
struct FilaGtk {
    std::mutex trava;
    std::deque<std::function<void()>> fila;
    guint fonte = 0;  // the pending idle source, 0 when none
    bool encerrada = false;
};

struct EstadoGtk {
    WebKitWebContext* contexto = nullptr;
    std::map<std::string, JanelaGtk, std::less<>> janelas;
    std::map<std::string, WebviewGtk, std::less<>> webviews;

    App::Despachante despachante;
    Janelas::AoPedirFechar ao_pedir_fechar;
    Janelas::AoDestruir ao_destruir;
    Webviews::AoMensagem ao_mensagem;

    int codigo_saida = 0;

    std::shared_ptr<FilaGtk> fila = std::make_shared<FilaGtk>();
    std::thread::id thread_principal;  // the thread that initialised GTK
};

void postar(const std::shared_ptr<FilaGtk>& fila, std::function<void()> fn);
inline void postar(EstadoGtk& e, std::function<void()> fn) { postar(e.fila, std::move(fn)); }
// The end of the loop: what is still queued is dropped (logged), and later posts are refused.
void postar_encerrar(EstadoGtk& e);
// A loop that runs again takes posts again (tests run the loop more than once on one back end).
void postar_reabrir(EstadoGtk& e);
// Windows and webviews belong to the main thread: a call from another thread is a bug, stopped in debug builds.
void afirmar_principal(const EstadoGtk& e, const char* chamada);
[[nodiscard]] WebviewGtk* webview_de(EstadoGtk& e, WebKitWebView* view);
void protocolo_registrar(EstadoGtk& e);
// The back end goes: scheme requests from now on are answered with an error.
void protocolo_esquecer(EstadoGtk& e);
void ponte_instalar(EstadoGtk& e, const std::string& rotulo, WebviewGtk& w);
void entregar_evento(EstadoGtk& e, std::string_view nome, const std::string& payload_json, const std::optional<std::string>& janela);

}  // namespace plataforma::gtk
