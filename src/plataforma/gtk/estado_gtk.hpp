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
    bool maximizada = false;
    // The primary press held inside one of the window's own pages, which a move-drag starts from.
    bool botao_apertado = false;
    double aperto_x = 0, aperto_y = 0;  // root coordinates, logical pixels
    guint32 aperto_tempo = 0;
    // The last position and size told to the pages (physical pixels), so a burst of configure events with no
    // change sends nothing.
    Janelas::PontoFisico posicao_dita{-1, -1};
    Janelas::TamanhoFisico tamanho_dito{-1, -1};
};

struct WebviewGtk {
    std::string janela;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* conteudo = nullptr;
    bool interna = false;
};

struct EstadoGtk {
    WebKitWebContext* contexto = nullptr;
    std::map<std::string, JanelaGtk, std::less<>> janelas;
    std::map<std::string, WebviewGtk, std::less<>> webviews;

    Janelas* interface_janelas = nullptr;  // for the pages' window operations
    App::Despachante despachante;
    Janelas::AoPedirFechar ao_pedir_fechar;
    Janelas::AoDestruir ao_destruir;
    Webviews::AoMensagem ao_mensagem;

    int codigo_saida = 0;

    // Main-thread posts: a queue drained by one idle source, so order is kept. Always queued, even from the
    // main thread (a post never re-enters its caller) and before the loop runs; dropped once the loop has ended.
    std::mutex trava_fila;
    std::deque<std::function<void()>> fila;
    guint fonte_fila = 0;  // the pending idle source, 0 when none
    bool loop_encerrado = false;
    std::thread::id thread_principal;  // the thread that initialised GTK
};

void postar(EstadoGtk& e, std::function<void()> fn);
// The end of the loop: what is still queued is dropped (logged), and later posts are refused.
void postar_encerrar(EstadoGtk& e);
// Windows and webviews belong to the main thread: a call from another thread is a bug, stopped in debug builds.
void afirmar_principal(const EstadoGtk& e, const char* chamada);
[[nodiscard]] WebviewGtk* webview_de(EstadoGtk& e, WebKitWebView* view);
void protocolo_registrar(EstadoGtk& e);
void ponte_instalar(EstadoGtk& e, const std::string& rotulo, WebviewGtk& w);
void entregar_evento(EstadoGtk& e, std::string_view nome, const std::string& payload_json, const std::optional<std::string>& janela);

}  // namespace plataforma::gtk
