#pragma once
// What the GTK back end's parts share. Included only inside gtk/.
#include "plataforma/plataforma.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace plataforma::gtk {

extern const char kPonteJs[];
extern const char kDicasJs[];

// The scheme and host our embedded pages are served under: qel://app/<path>.
inline constexpr const char* kEsquema = "qel";
inline constexpr const char* kPrefixoInterno = "qel://app/";

struct JanelaGtk {
    GtkWidget* janela = nullptr;   // GtkWindow
    GtkWidget* camadas = nullptr;  // GtkOverlay: the page fills it, child webviews are placed over it
    // GtkFixed over the page, made on the first child webview: children may sit at negative positions (out of
    // sight), which overlay margins cannot, and it passes input through to the page where it has no child.
    GtkWidget* camada_filhas = nullptr;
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
    // The cursors the window paints over its page (Janelas::desenhar_cursores), and whether its drawing of them
    // is connected yet (on the first call: a window that never draws a cursor does no work for them).
    std::vector<CursorDesenhado> cursores;
    bool cursores_escuro = true;
    bool cursores_ligados = false;
};

struct WebviewGtk {
    std::string janela;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* conteudo = nullptr;
    bool interna = false;
    // An internal page's frames that may show a site (quadros.hpp).
    std::vector<std::string> quadros_permitidos;
    // An internal webview's token, which its top frame's bridge puts before every message (ponte.js).
    std::string ficha;
    bool na_camada = false;  // a child webview in the window's GtkFixed layer
    double x = 0, y = 0;     // its logical position there
    bool privada = false;
    // Ended by suspender: the web process is gone, and on retomar the page comes back from `sessao` (its
    // back/forward history, at the entry it showed), or at this address when the engine gave no session.
    std::optional<std::string> suspensa_em;
    std::shared_ptr<WebKitWebViewSessionState> sessao;
    // Where the page that came back is scrolled to once it has loaded (CSS pixels from the top).
    std::optional<std::int64_t> rolar_ao_carregar;
    // The events the current document listens for: once it has loaded, an event's script runs only in the pages
    // that hear it. While it loads every event still goes in, as its scripts may be about to listen (what they
    // tell while loading arrives before the load ends). Emptied when a new document commits.
    std::set<std::string, std::less<>> ouvidos;
    bool carregada = false;
    // Its requests go through the web process's filter (filtro_gtk.cpp).
    bool filtrada = false;
    // The user's presses it has received (keys, buttons, touches): the gesture a request for a new window came with.
    std::uint64_t gestos = 0;
    // The web process its page last said it lives in (memoria_gtk.cpp); 0 before it has said.
    std::uint32_t processo = 0;
    // The last key press was no gesture of the page's: a modifier alone, or a key the shell took (sinais_gtk.cpp).
    bool sem_gesto = false;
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
class WebviewsGtk;
class VigiaMemoria;

struct EstadoGtk {
    WebKitWebContext* contexto = nullptr;
    std::map<std::string, JanelaGtk, std::less<>> janelas;
    std::map<std::string, WebviewGtk, std::less<>> webviews;

    Plataforma* plataforma = nullptr;  // the bridge's messages go to it; null once the back end is going
    Janelas::AoPedirFechar ao_pedir_fechar;
    Janelas::AoDestruir ao_destruir;
    WebviewsGtk* webviews_gtk = nullptr;
    // The store of private webviews: made with the first one, dropped with the last, so a new anonymous
    // period starts with no cookies.
    WebKitWebContext* contexto_privado = nullptr;
    std::size_t privadas = 0;

    int codigo_saida = 0;
    // The keys (hardware codes) the shell took at their press, whose release no page gets either, whichever view
    // has the keyboard by then.
    std::set<std::uint16_t> teclas_tomadas;
    // The newest key events a view let through to its page, which WebKit sends through GTK again when the page
    // leaves them unused (sinais_gtk.cpp).
    struct TeclaPassada {
        WebKitWebView* view;
        std::uint32_t tempo;
        std::uint16_t codigo;
        bool apertou;
    };
    std::deque<TeclaPassada> teclas_passadas;

    std::shared_ptr<FilaGtk> fila = std::make_shared<FilaGtk>();
    std::thread::id thread_principal;  // the thread that initialised GTK
    // The memory watch of the pages' processes, started when the first page tells its process (memoria_gtk.cpp).
    std::shared_ptr<VigiaMemoria> vigia_memoria;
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
// Every download the context starts is reported to the back end's downloads (downloads_gtk.cpp).
void downloads_conectar(WebKitWebContext* contexto);
// A top document's response the page cannot show (a type the engine has no viewer for, or an attachment) is
// turned into a download; true when the decision was taken here.
bool downloads_decidir_resposta(WebKitPolicyDecision* decisao);
// A save-as of the address from a site's menu: the person chooses the file in a save dialog first.
void downloads_salvar_como(WebKitWebView* view, const std::string& uri);
// The back end goes: scheme requests from now on are answered with an error.
void protocolo_esquecer(EstadoGtk& e);
// Our scheme and its security rules on a web context (the process's one and every private one).
void contexto_configurar(EstadoGtk& e, WebKitWebContext* contexto);
// The persistent web context of the whole process, made once with our memory-pressure rules; and a new private
// one (cookies and storage in memory only), with the same rules. The caller owns the private one.
[[nodiscard]] WebKitWebContext* contexto_do_processo();
[[nodiscard]] WebKitWebContext* contexto_privado_novo();
// The persistent store in the profile's folders (plataforma/perfil.hpp), after moving what an earlier version left
// in the engine's default folders; none when no profile was given. The caller owns it.
[[nodiscard]] WebKitWebsiteDataManager* gerente_do_perfil();
// The profile's web data and cache folders inside the application's data folder.
[[nodiscard]] std::filesystem::path perfil_web_dados(const std::filesystem::path& pasta_dados);
[[nodiscard]] std::filesystem::path perfil_web_cache(const std::filesystem::path& pasta_dados);
// This machine's memory, in MiB (0 when /proc does not say).
[[nodiscard]] std::uint64_t memoria_da_maquina_mb();
// The memory limit of one web process, in MiB, for a machine with this much memory, and for this machine.
[[nodiscard]] std::uint64_t limite_processo_web_mb(std::uint64_t memoria_total_mb);
[[nodiscard]] std::uint64_t limite_processo_web_mb();
// The memory watch's limit for the process of a view, in MiB: a site's, the limit above; one of our own pages shown
// in a tab (qel://app/..., the office editors on a person's file), half the machine's memory and never less than a
// site's: a large deck or sheet legitimately takes more than a site may, and ending it would lose what the person had
// typed, while one page still never takes the whole machine.
[[nodiscard]] std::uint64_t limite_da_vista_mb(std::uint64_t memoria_total_mb, std::string_view endereco);
// The memory watch (memoria_gtk.cpp). A page's message that tells the process it lives in: true when the message was
// that one. Whether the watch ended the process the webview's page lived in, for its memory.
bool memoria_mensagem(EstadoGtk& e, const std::string& rotulo, WebKitUserMessage* mensagem);
[[nodiscard]] bool memoria_encerrou(EstadoGtk& e, const std::string& rotulo);
// How long the memory watch may wait before it looks again at a process of `uso_mb` (none: unreadable) whose limit is
// `limite_mb`: the longer the farther below the limit, never longer than a second nor shorter than a quarter.
[[nodiscard]] std::chrono::milliseconds olhada_seguinte(std::optional<std::uint64_t> uso_mb, std::uint64_t limite_mb);
// The resident MiB of a /proc/<pid>/statm text, with pages of `pagina_bytes`; none when it cannot be read.
[[nodiscard]] std::optional<std::uint64_t> residente_mb_de_statm(std::string_view statm, std::uint64_t pagina_bytes);
// Whether a /proc/<pid>/stat text is of a WebKit web process whose parent is `pai`.
[[nodiscard]] bool processo_web_do_pai(std::string_view stat, std::uint32_t pai);
// The engine's helper processes among the children of process `eu`, read from the process tree at `proc`
// (sistema_gtk.cpp; "/proc" for this system's).
[[nodiscard]] std::vector<Sistema::ProcessoMotor> processos_motor_de(const std::filesystem::path& proc, std::uint32_t eu);
// The window manager's record of the active window (frente_gtk.cpp): from now until the result goes, `aviso` is
// called on the main thread each time the root window's _NET_ACTIVE_WINDOW is set, changed or deleted. None when
// the display is not X11's. Main thread.
[[nodiscard]] std::shared_ptr<void> frente_ouvir_raiz(std::function<void()> aviso);
// Whether a web address names one of the ports the engine refuses (portas_gtk.cpp).
[[nodiscard]] bool porta_recusada(std::string_view uri);
// Sets the cursors window `j` (labelled `rotulo`) paints over its page and repaints where they were and are
// (cursores_gtk.cpp).
void cursores_definir(EstadoGtk& e, const std::string& rotulo, JanelaGtk& j, std::vector<CursorDesenhado> cursores,
                      bool escuro);
// Builds a window by label (Janelas::criar and the popups pages open).
[[nodiscard]] JanelaGtk* janela_criar(EstadoGtk& e, const std::string& rotulo, const OpcoesJanela& o);
// An internal page's tooltips, shown inside the webview's window instead of by GTK (dicas_gtk.cpp). Connected
// first, so a handler that stops a press or a key still puts the tooltip away.
void dicas_conectar(WebKitWebView* view, WebKitUserContentManager* conteudo);
// The signals of a webview's page that become the application's events, keys and new windows.
void sinais_conectar(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view);
// A site page's navigation that the application refuses (Webviews::ao_navegacao) is ignored here: true when it was.
// For tabs and for the popups pages open.
[[nodiscard]] bool navegacao_recusar(EstadoGtk& e, const std::string& rotulo, WebKitPolicyDecision* decisao);
// Forgets a webview that GTK destroyed (its window went, or it was closed).
void webview_esquecer(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view);
void ponte_instalar(EstadoGtk& e, const std::string& rotulo, WebviewGtk& w);
void entregar_evento(EstadoGtk& e, std::string_view nome, const std::string& payload_json,
                     const std::optional<std::string>& janela);
// Request filtering (filtro_gtk.cpp): the scheme blocked requests are sent to, the set and switch handed to every
// web process as it starts, and what a site page's process asks or reports about its filter.
void filtro_contexto_configurar(WebKitWebContext* contexto);
// sessao_gtk.cpp: the desktop's session manager (App::ao_fim_de_sessao, App::segurar_fim_de_sessao).
void sessao_ligar(const std::string& identificador, App::AoFimDeSessao ao_fim);
void sessao_segurar(const std::optional<std::string>& motivo);
// True when the message was the filter's (answered or delivered here).
bool filtro_mensagem(EstadoGtk& e, const std::string& rotulo, WebKitUserMessage* mensagem);
// The right-click menu of site webviews (menu_gtk.cpp).
void menu_conectar(EstadoGtk& e, const std::string& rotulo, WebKitWebView* view);
// Puts "Inspecionar" in the place of the engine's "Inspect Element" entry of a site's menu, if it has one; choosing it
// calls `abrir` (the developer tools, as F12 opens them).
void menu_inspecionar(WebKitContextMenu* menu, std::function<void()> abrir);
// Puts "Abrir link em nova aba" in the place of the engine's "open link in new window" entry of a link's menu, if it
// has one; choosing it calls `abrir` with the link. Without a link the engine's entry only goes.
void menu_nova_aba(WebKitContextMenu* menu, const std::string& link, std::function<void(const std::string&)> abrir);

}  // namespace plataforma::gtk
