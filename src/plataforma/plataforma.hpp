#pragma once
// The platform layer: what the application asks of windows, webviews, events, the system and input, in its own
// vocabulary. Back ends: gtk/ (GTK 3 + WebKitGTK 4.1 + X11) and falsa/ (in memory, for tests). Only executables
// choose one; nothing outside gtk/ includes a GTK, GLib, WebKit or X11 header.
//
// Threads: every call here must be made on the main thread (the UI loop) unless it says otherwise;
// App::postar reaches the main thread from anywhere.
#include "plataforma/chamada.hpp"
#include "plataforma/downloads.hpp"
#include "plataforma/entrega.hpp"
#include "plataforma/filtro_menu.hpp"
#include "plataforma/servico.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plataforma {

struct Retangulo {
    double x = 0, y = 0, largura = 0, altura = 0;  // logical pixels
};

struct CorFundo {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const CorFundo&, const CorFundo&) = default;
};

// ---- the event loop and the process ----
class App {
public:
    virtual ~App() = default;
    // Runs the main loop on the calling thread until sair(); answers the exit code.
    virtual int rodar() = 0;
    // Asks the loop to end with this exit code. Any thread.
    virtual void sair(int codigo) = 0;
    // Runs fn on the main thread, later. Any thread.
    virtual void postar(std::function<void()> fn) = 0;
    // The system asks the process to end: SIGTERM (a logout, a kill), SIGINT (Ctrl+C in its terminal), SIGHUP (its
    // terminal went away). Once a handler is set, the three no longer end the process at once: the handler runs on
    // the main thread, from the loop, each time one comes. Main thread, before rodar().
    enum class PedidoFim { terminar, interromper, desligar };
    using AoPedidoFim = std::function<void(PedidoFim)>;
    virtual void ao_pedido_fim(AoPedidoFim fn) = 0;
    // The desktop's session (a logout, a shut-down): this process joins the desktop's session manager under
    // `identificador` (where the desktop has one), and `fn` runs, on the main thread, when the session is about to
    // end (vai_terminar: the desktop asks first, and waits while the end is held) and when it ends now, held or not
    // (terminando: the person chose to end it anyway; the display goes away soon after, and the process with it).
    // Main thread, before rodar().
    enum class FimDeSessao { vai_terminar, terminando };
    using AoFimDeSessao = std::function<void(FimDeSessao)>;
    virtual void ao_fim_de_sessao(const std::string& identificador, AoFimDeSessao fn) = 0;
    // While `motivo` is set the session's end is held, the desktop showing the person that reason (the toolkit's
    // inhibit call); none lets it go. Calling it again with another reason replaces the first. Main thread.
    virtual void segurar_fim_de_sessao(std::optional<std::string> motivo) = 0;
    // The one handler of page command calls: answers true when it took the call over.
    // A call it does not take is rejected with the not-found text naming the command. Main thread.
    using Despachante = std::function<bool(Chamada&)>;
    void definir_despachante(Despachante d) { m_despachante = std::move(d); }
    // For back ends: hands a page's call to the handler, or answers it with the not-found text. Main thread.
    void despachar(Chamada& c) const;

private:
    Despachante m_despachante;
};

// ---- windows, by label ----
// A hand or head cursor as a see-through window paints it itself, over its page (Janelas::desenhar_cursores):
// the ring around the point, its inner dot and the frame of the target it is on. Logical pixels of the window.
struct CursorDesenhado {
    double x = 0, y = 0;  // the ring's centre
    CorFundo cor{0x2E, 0x8B, 0x30};
    bool pinca = false;     // fingers together: a smaller ring
    bool em_botao = false;  // over something clickable: a small full dot
    bool parado = false;    // the hand paused: a grey ring
    double miolo = 0;       // the inner dot's diameter
    struct Moldura {
        double x = 0, y = 0, largura = 0, altura = 0;
        double opacidade = 1;  // 0 to 1
        friend bool operator==(const Moldura&, const Moldura&) = default;
    };
    std::optional<Moldura> moldura;
    friend bool operator==(const CursorDesenhado&, const CursorDesenhado&) = default;
};

struct OpcoesJanela {
    std::string titulo;
    double largura = 800, altura = 600;  // logical pixels
    bool visivel = false;
    bool decorada = true;
    // Where the window opens on the screen, in logical pixels; none: where the system puts it.
    std::optional<std::pair<double, double>> posicao;
    // What see-through helper windows (the tab preview) ask: a page whose unpainted parts show what is below
    // (an RGBA visual; on X11 only under a compositing manager), kept above other windows, out of the taskbar,
    // never taking the focus when shown, fixed in size and without the system's shadow.
    bool transparente = false;
    bool sempre_no_topo = false;
    bool na_barra_tarefas = true;
    bool focavel = true;
    bool redimensionavel = true;
    bool sombra = true;
};

class Janelas {
public:
    virtual ~Janelas() = default;
    [[nodiscard]] virtual bool criar(const std::string& rotulo, const OpcoesJanela& opcoes) = 0;
    [[nodiscard]] virtual bool existe(std::string_view rotulo) const = 0;
    [[nodiscard]] virtual bool visivel(std::string_view rotulo) const = 0;
    [[nodiscard]] virtual bool minimizada(std::string_view rotulo) const = 0;
    virtual bool mostrar(std::string_view rotulo) = 0;
    virtual bool esconder(std::string_view rotulo) = 0;
    virtual bool minimizar(std::string_view rotulo) = 0;
    virtual bool desminimizar(std::string_view rotulo) = 0;
    virtual bool focar(std::string_view rotulo) = 0;
    // The title the system shows for the window.
    virtual bool definir_titulo(std::string_view rotulo, const std::string& titulo) = 0;
    virtual bool destruir(std::string_view rotulo) = 0;
    // A close request (the user's close button). The handler answers true to keep the window open.
    using AoPedirFechar = std::function<bool(std::string_view rotulo)>;
    virtual void ao_pedir_fechar(AoPedirFechar fn) = 0;
    using AoDestruir = std::function<void(std::string_view rotulo)>;
    virtual void ao_destruir(AoDestruir fn) = 0;
    // Physical pixels per logical pixel of the window's screen; none when the window does not exist.
    [[nodiscard]] virtual std::optional<double> fator_escala(std::string_view rotulo) const = 0;
    // Moves the window's top-left corner to this point of the screen, in logical pixels.
    virtual bool mover(std::string_view rotulo, double x, double y) = 0;
    // An ignoring window takes no pointer input at all (an empty input shape): presses and moves reach whatever
    // is below it, as if it were not there. False when there is no such window.
    virtual bool ignorar_cursor(std::string_view rotulo, bool ignorar) = 0;
    // Sets the client area's size, in logical pixels, also for a window the user may not resize.
    virtual bool redimensionar(std::string_view rotulo, double largura, double altura) = 0;
    // Whether a see-through window shows what lies below it. On X11 that takes a compositing manager; without
    // one a transparent window is painted opaque and would hide everything under it.
    [[nodiscard]] virtual bool tela_composta() const = 0;
    // The cursors a see-through window paints over its page from now on (none: no cursor), in the light or the
    // dark theme's outline. Drawn by the window, not by its page: WebKit's shared-memory renderer keeps a
    // see-through page's old pixels wherever nothing opaque paints again, so a ring that moved in the page would
    // stay painted where it was. False when there is no such window.
    virtual bool desenhar_cursores(std::string_view rotulo, std::vector<CursorDesenhado> cursores, bool escuro) = 0;

    // ---- what a page asks of its own window (janela_ponte.hpp) ----
    virtual bool maximizar(std::string_view rotulo) = 0;
    virtual bool desmaximizar(std::string_view rotulo) = 0;
    [[nodiscard]] virtual bool maximizada(std::string_view rotulo) const = 0;
    // As the user's close button: the close handler decides whether the window stays.
    virtual bool pedir_fechar(std::string_view rotulo) = 0;
    // An informational request for attention: while the window has no focus its taskbar entry flashes (the
    // urgency hint on X11), until the window is focused. A focused window is left as it is.
    virtual bool pedir_atencao(std::string_view rotulo) = 0;
    // The client area's position on the screen and its size, in physical pixels.
    struct PontoFisico {
        std::int32_t x = 0, y = 0;
    };
    struct TamanhoFisico {
        std::int32_t largura = 0, altura = 0;
    };
    [[nodiscard]] virtual std::optional<PontoFisico> posicao_interna(std::string_view rotulo) const = 0;
    [[nodiscard]] virtual std::optional<TamanhoFisico> tamanho_interno(std::string_view rotulo) const = 0;
    // Starts moving the window with the pointer, from the primary press still held inside it; false when no
    // such press is held (the page asks on its own press, so a late request after the release does nothing).
    virtual bool arrastar(std::string_view rotulo) = 0;
    // The application's colour theme for every window and the pages' prefers-color-scheme.
    enum class Tema { claro, escuro };
    // Every tab the page opens names the theme: only a change reaches the back end, since GTK re-reads its whole
    // theme at every set, even to the value it already holds.
    void definir_tema(Tema tema) {
        if (m_tema == tema) return;
        m_tema = tema;
        definir_tema_impl(tema);
    }

protected:
    virtual void definir_tema_impl(Tema tema) = 0;

private:
    std::optional<Tema> m_tema;
};

// ---- webviews, by label ----
struct OpcoesWebview {
    std::string url;
    // Internal pages (our scheme) get the command bridge; site webviews never do.
    bool interna = false;
    // Scripts run at document start in the top frame, in this order.
    std::vector<std::string> scripts_iniciais;
    // Position inside the window; empty: fill the window. A webview with an area sits in the window's layer of
    // child webviews, over the window's page, where it may also be placed out of sight (negative positions).
    std::optional<Retangulo> area;
    // A private webview keeps its cookies and storage in memory only, in one store shared by every private
    // webview alive; the store goes with the last of them.
    bool privada = false;
    // Opaque background shown before the page paints; none: the engine's default.
    std::optional<CorFundo> fundo;
    // A page with no background of its own lets its window show through (the window must be transparent too).
    bool transparente = false;
    // Internal pages only: a JSON object of feature flags the page reads as qelHost.capacidades (frozen).
    // Anything that is not a JSON object counts as {}.
    std::string capacidades_json;
    // Internal pages only: the addresses whose frames the page may show, besides our own pages (quadros.hpp).
    std::vector<std::string> quadros_permitidos;
};

// Memory the engine should aim at for a webview's page.
enum class NivelMemoria { normal, baixo };

// What happens inside a webview, for the application's handlers.
struct EventoWebview {
    enum class Tipo {
        foco,                   // the webview got the keyboard focus
        endereco,               // the top document's address changed
        titulo,                 // the document's title changed
        carregamento_comecou,   // a top-level load started
        conteudo_chegando,      // the first bytes of the new document arrived
        carregamento_terminou,  // the load finished (or failed)
        documento_pronto,       // the top document's DOMContentLoaded
        audio,                  // the page started (ligado) or stopped playing audio
        ferramentas,            // the developer tools opened (ligado) or closed
        fechada,                // the webview is gone (closed, or its window went)
        janelas_recusadas,      // the page asked for more new windows in one user gesture than the one it gets
        historico,              // its back/forward list changed (Webviews::pode_voltar, pode_avancar)
    };
    Tipo tipo = Tipo::foco;
    std::string rotulo;
    bool ligado = false;
};

// A top-level load that failed before any of its document arrived (not one stopped by the user, a new load or a
// download), or a shown page whose process ended on its own, in the engine's terms made plain.
struct FalhaCarregamento {
    enum class Motivo {
        nome_desconhecido,  // the host name does not resolve
        recusada,           // the server refused the connection
        tempo_esgotado,     // no answer in time
        sem_rede,           // no route to the network or the host
        seguranca,          // the secure connection could not be trusted (certificate, TLS)
        endereco,           // an address or scheme the engine does not load
        pagina_encerrada,   // the page's process ended on its own (a crash) after it loaded
        memoria,            // the page's process was ended for going past the memory one page may use
        porta_bloqueada,    // the address's port belongs to other services, and the engine refuses it for safety
        outra,
    };
    std::string rotulo;
    std::string url;
    Motivo motivo = Motivo::outra;
    std::string detalhe;  // the engine's own text
};

// A page asked for a new window (window.open, a link with a target).
struct PedidoNovaJanela {
    std::string rotulo;  // the webview that asked
    std::string url;
    // Size and position the page asked for, in logical pixels; none when not given.
    std::optional<std::pair<double, double>> tamanho;
    std::optional<std::pair<double, double>> posicao;
    // The user's gesture the request came with: the count of presses (a key, a button, the screen) the webview that
    // asked had received by then.
    std::uint64_t gesto = 0;
};
// The application's answer: none refuses; a label opens a top-level window of that label, titled `titulo`,
// whose page stays related to its opener and loads the address there.
struct JanelaPopup {
    std::string rotulo;
    std::string titulo;
};

// A page is about to go to an address, in its top frame or in one of its frames (the engine does not tell them
// apart): a link, a script, a redirect, the history, a load the application asked for.
struct PedidoNavegacao {
    std::string rotulo;  // the webview
    std::string url;
};

// A key event in a webview. `codigo` is the key's virtual code, the same whatever Shift or Ctrl make of the key:
// 'A'..'Z' and '0'..'9' as their ASCII codes, the others in namespace `tecla`, 0 for keys without one.
struct TeclaWebview {
    std::string rotulo;
    bool pressionada = true;  // false: released
    std::uint32_t codigo = 0;
    bool ctrl = false, shift = false, alt = false;
    bool altgr = false;  // AltGr (the third-level shift) is held or is the key itself
};
// Virtual codes beyond letters and digits, with the values the Windows webview reports for them.
namespace tecla {
inline constexpr std::uint32_t kEnter = 0x0D;
inline constexpr std::uint32_t kEsc = 0x1B;
inline constexpr std::uint32_t kEspaco = 0x20;
inline constexpr std::uint32_t kEsquerda = 0x25;
inline constexpr std::uint32_t kDireita = 0x27;
inline constexpr std::uint32_t kDelete = 0x2E;
inline constexpr std::uint32_t kZeroNumerico = 0x60;
inline constexpr std::uint32_t kMaisNumerico = 0x6B;
inline constexpr std::uint32_t kMenosNumerico = 0x6D;
inline constexpr std::uint32_t kF3 = 0x72;
inline constexpr std::uint32_t kF5 = 0x74;
inline constexpr std::uint32_t kF12 = 0x7B;
inline constexpr std::uint32_t kIgualMais = 0xBB;  // the key of "=" and "+" (and a layout's own "+" key)
inline constexpr std::uint32_t kMenos = 0xBD;
}  // namespace tecla

// Pointer input a browser answers in its pages by itself: the wheel turned with Ctrl held (`passos` notches, positive
// away from the user; 0 for a smooth wheel's turn short of a notch), and the mouse's side buttons for back and forward
// (released).
struct PonteiroWebview {
    enum class Tipo { roda, botao_voltar, botao_avancar };
    std::string rotulo;
    Tipo tipo = Tipo::roda;
    bool ctrl = false;
    std::int32_t passos = 0;
};

// What a find in a page found: whether the text is there, and how often (up to kBuscaMaxima; more counts as
// kBuscaMaxima + 1). A next or previous step reports only that it found one: the count is the first search's.
enum class SentidoBusca { nova, proxima, anterior };
struct ResultadoBusca {
    std::string rotulo;
    std::string texto;
    SentidoBusca sentido = SentidoBusca::nova;
    bool achou = false;
    std::uint32_t total = 0;
};
inline constexpr std::uint32_t kBuscaMaxima = 1000;

// A text that a site's top frame posted with window.chrome.webview.postMessage.
struct MensagemSite {
    std::string rotulo;
    std::string origem;  // the address of the document that posted it
    std::string texto;
};
// The longest message a site may post; longer ones are dropped before anything sees them.
inline constexpr std::size_t kMensagemSiteMaxima = 256 * 1024;

// The largest snapshot handed on; a bigger one counts as no image.
inline constexpr std::size_t kCapturaMaxima = 64u * 1024 * 1024;

// Kinds of browsing data to clear, as bits (the values the shell's other engine gives them).
namespace dados {
inline constexpr std::uint32_t kCacheArmazenamento = 0x10;  // the pages' Cache Storage
inline constexpr std::uint32_t kCookies = 0x40;
inline constexpr std::uint32_t kCacheDisco = 0x100;         // the HTTP cache (with its memory side)
inline constexpr std::uint32_t kAutopreenchimento = 0x400;  // saved form data
inline constexpr std::uint32_t kSenhas = 0x800;             // saved passwords
inline constexpr std::uint32_t kHistorico = 0x1000;         // the engine's own browsing history
}  // namespace dados

// A clearing of the browsing data kept for the non-private webviews: the kinds, for data from `inicio` to `fim`
// (seconds since 1970; `inicio` 0 is all time).
struct LimpezaDados {
    std::uint32_t tipos = 0;
    double inicio = 0, fim = 0;
};

class Webviews {
public:
    virtual ~Webviews() = default;
    [[nodiscard]] virtual bool criar(const std::string& rotulo, const std::string& janela, const OpcoesWebview& opcoes) = 0;
    [[nodiscard]] virtual bool existe(std::string_view rotulo) const = 0;
    // Every webview's label (internal pages, site tabs, popups), in label order.
    [[nodiscard]] virtual std::vector<std::string> rotulos() const = 0;
    virtual bool navegar(std::string_view rotulo, const std::string& url) = 0;
    // Runs a script in the top frame without waiting for it.
    virtual bool executar(std::string_view rotulo, const std::string& script) = 0;
    // Suspends (true) or resumes (false) the webview's page.
    virtual bool dormir(std::string_view rotulo, bool dormir) = 0;
    [[nodiscard]] virtual std::optional<std::string> url(std::string_view rotulo) const = 0;
    // Text messages that a site page's top frame posts to the host (site tabs' "qel-" messages). Internal
    // webviews never deliver here. Back ends hand every message to entregar_mensagem, which drops what is
    // too long or not UTF-8 text.
    using AoMensagem = std::function<void(const MensagemSite&)>;
    void ao_mensagem(AoMensagem fn) { m_ao_mensagem = std::move(fn); }
    // Moves webviews inside their windows, all in one go, leaving size and stacking alone. Positions are
    // physical pixels; labels without a webview are skipped.
    struct Movimento {
        std::string rotulo;
        std::int32_t x = 0, y = 0;
    };
    virtual void mover_lote(const std::vector<Movimento>& movimentos) = 0;
    // The identifier of the webview's top frame, as the engine's process list names the frames each process
    // hosts; 0 when there is no such webview or the engine does not say.
    [[nodiscard]] virtual std::uint32_t quadro_principal(std::string_view rotulo) const = 0;

    // ---- child webviews in the window's layer (logical pixels) ----
    bool posicionar(std::string_view rotulo, double x, double y) { return posicionar_impl(rotulo, x, y); }
    bool redimensionar(std::string_view rotulo, double largura, double altura) {
        return redimensionar_impl(rotulo, std::max(0.0, largura), std::max(0.0, altura));
    }
    // Raises the listed webviews in list order, so the last ends in front of every other child webview of its
    // window. Labels without a webview are skipped; false when the layer refused one of them.
    bool empilhar(const std::vector<std::string>& rotulos);
    // Closes the webview (its page ends). False when there is no such webview.
    bool fechar(std::string_view rotulo) { return fechar_impl(rotulo); }
    // A person's close of the webview (a tab's close mark, Ctrl+W): the application may take it over to ask the page
    // first (ao_pedir_fechar answers true), and the webview then stays until the application closes it; otherwise
    // it closes as fechar does.
    enum class Fechamento { fechada, pedida, inexistente };
    Fechamento pedir_fechar(std::string_view rotulo);
    using AoPedirFechar = std::function<bool(std::string_view rotulo)>;
    void ao_pedir_fechar(AoPedirFechar fn) { m_ao_pedir_fechar = std::move(fn); }
    [[nodiscard]] bool tocando_audio(std::string_view rotulo) const { return tocando_audio_impl(rotulo); }
    [[nodiscard]] std::optional<std::string> titulo(std::string_view rotulo) const { return titulo_impl(rotulo); }
    // Whether the webview can be seen now: its window shown and not minimised, the webview shown (not asleep, not
    // suspended) and at least partly inside its window. A tab placed out of sight is not.
    [[nodiscard]] bool na_tela(std::string_view rotulo) const { return na_tela_impl(rotulo); }
    // The memory the engine aims at for the page. Linux has no such target: the gtk back end does nothing.
    bool memoria_alvo(std::string_view rotulo, NivelMemoria nivel) { return memoria_alvo_impl(rotulo, nivel); }
    // Gives a hidden page's memory back (suspender) and brings it back (retomar) where it was: at its address,
    // with its back/forward history. On WebKitGTK a hidden view frees nothing, so a site's web process is ended
    // and the page comes back from its saved session on retomar, scrolled to `rolagem` (CSS pixels from the top,
    // as the page last reported it) once it has loaded again; a page that was never ended is left where it is.
    // Internal pages are only hidden.
    bool suspender(std::string_view rotulo) { return suspender_impl(rotulo); }
    bool retomar(std::string_view rotulo, std::optional<std::int64_t> rolagem = std::nullopt) {
        return retomar_impl(rotulo, rolagem);
    }
    // Turns the developer settings on (tools, context menu, the engine's own keys) and opens the tools.
    bool ferramentas_abrir(std::string_view rotulo) { return ferramentas_abrir_impl(rotulo); }

    // ---- what a browser does in its pages by itself, which this engine leaves to its host ----
    // Loads the page again; sem_cache fetches everything anew. A page that asks before it is left asks first.
    enum class Recarga { normal, sem_cache };
    bool recarregar(std::string_view rotulo, Recarga recarga) { return recarregar_impl(rotulo, recarga); }
    // One step along the engine's own back/forward list, whatever the page's scripts did to `history`; nothing
    // when there is no such step.
    bool voltar(std::string_view rotulo) { return historico_ir_impl(rotulo, -1); }
    bool avancar(std::string_view rotulo) { return historico_ir_impl(rotulo, +1); }
    [[nodiscard]] bool pode_voltar(std::string_view rotulo) const { return historico_pode_impl(rotulo, -1); }
    [[nodiscard]] bool pode_avancar(std::string_view rotulo) const { return historico_pode_impl(rotulo, +1); }
    // The page's zoom (1 is 100 %), which stays with the webview through its navigations until set again. A level
    // that is not a positive finite number is refused.
    bool zoom_definir(std::string_view rotulo, double nivel) {
        return nivel > 0 && nivel < 1e6 && zoom_definir_impl(rotulo, nivel);
    }
    [[nodiscard]] std::optional<double> zoom(std::string_view rotulo) const { return zoom_impl(rotulo); }
    // The system's print dialog for the page, over the webview's window; printing goes on from there. False when
    // there is no such webview.
    bool imprimir(std::string_view rotulo) { return imprimir_impl(rotulo); }
    // Find in the page, case aside, from the top of the page and round again at its end: `nova` looks for `texto`
    // and marks every match, `proxima` and `anterior` step from the match shown through the same text (a step
    // through another text, or after buscar_terminar, searches anew and is answered as `nova`). Each request is
    // answered once, later, through ao_busca. An empty text is refused (buscar_terminar clears).
    bool buscar(std::string_view rotulo, const std::string& texto, SentidoBusca sentido) {
        return !texto.empty() && buscar_impl(rotulo, texto, sentido);
    }
    // Takes the marks off; the match last shown stays selected.
    bool buscar_terminar(std::string_view rotulo) { return buscar_terminar_impl(rotulo); }
    using AoBusca = std::function<void(const ResultadoBusca&)>;
    void ao_busca(AoBusca fn) { m_ao_busca = std::move(fn); }
    // Gives the webview the keyboard focus inside its window (what the user types goes to its page from now on).
    bool focar(std::string_view rotulo) { return focar_impl(rotulo); }

    // ---- engine work that answers later: started on the main thread, answered once, on any thread ----
    // The webview's visible region as PNG bytes; nothing when there is no such webview, the engine fails, or the
    // image is empty or larger than kCapturaMaxima.
    using AoCapturar = std::function<void(std::optional<std::string> png)>;
    void capturar(std::string_view rotulo, AoCapturar entregar);
    // Clears browsing data of the store the webview shares with every non-private webview. The answer is success
    // or the engine's error text; none when the engine dropped the request without answering.
    using AoLimpar = std::function<void(std::optional<std::expected<void, std::string>>)>;
    void limpar_dados(std::string_view rotulo, const LimpezaDados& pedido, AoLimpar entregar);

    // ---- what happens inside webviews ----
    using AoEvento = std::function<void(const EventoWebview&)>;
    void ao_evento(AoEvento fn) { m_ao_evento = std::move(fn); }
    // Answers a page's request for a new window; without a handler every request is refused.
    using AoNovaJanela = std::function<std::optional<JanelaPopup>(const PedidoNovaJanela&)>;
    void ao_nova_janela(AoNovaJanela fn) { m_ao_nova_janela = std::move(fn); }
    // Asked when a top-level load fails or a page's process ends on its own: the HTML to show in the page's place
    // (its address stays the one that failed, so reloading tries it again); none leaves the engine's own handling.
    using AoFalha = std::function<std::optional<std::string>(const FalhaCarregamento&)>;
    void ao_falha(AoFalha fn) { m_ao_falha = std::move(fn); }
    // Asked before every navigation of a site webview (internal pages keep to our own pages on their own); false
    // refuses it and the page stays where it was. Without a handler everything goes.
    using AoNavegacao = std::function<bool(const PedidoNavegacao&)>;
    void ao_navegacao(AoNavegacao fn) { m_ao_navegacao = std::move(fn); }
    // Sees a key before the page does; true keeps the key from the page.
    using AoTecla = std::function<bool(const TeclaWebview&)>;
    void ao_tecla(AoTecla fn) { m_ao_tecla = std::move(fn); }
    // Sees a key-down the page left unused, after the page: it did not prevent the key's default, and the key did
    // nothing there (no text typed, no scrolling). True: the handler used it.
    void ao_tecla_livre(AoTecla fn) { m_ao_tecla_livre = std::move(fn); }
    // Sees Ctrl with the wheel and the side buttons before the page does; true keeps them from the page.
    using AoPonteiro = std::function<bool(const PonteiroWebview&)>;
    void ao_ponteiro(AoPonteiro fn) { m_ao_ponteiro = std::move(fn); }
    // The requests our pages make on our scheme for the application itself (servico.hpp). Without a handler,
    // or outside kPrefixoServico, a request is answered "not found".
    void ao_servico(AoServico fn) { m_ao_servico = std::move(fn); }

    // ---- request filtering and the right-click menu of site tabs (filtro_menu.hpp) ----
    // The set and switch every filtered tab reads from now on, open tabs included.
    void filtro_definir(const FiltroPedidos& f) { filtro_definir_impl(f); }
    // Filters this tab's requests from now on; `host_da_pagina` is its page's host until its next top-level
    // navigation. False when there is no such webview.
    bool filtro_instalar(std::string_view rotulo, const std::string& host_da_pagina) {
        return filtro_instalar_impl(rotulo, host_da_pagina);
    }
    using AoBloqueio = std::function<void(const PedidoBloqueado&)>;
    void ao_bloqueio(AoBloqueio fn) { m_ao_bloqueio = std::move(fn); }
    // Asked for every site tab's menu as it opens; none leaves the engine's menu alone.
    using AoMenu = std::function<std::optional<SubmenuSite>(const PedidoMenu&)>;
    void ao_menu(AoMenu fn) { m_ao_menu = std::move(fn); }

protected:
    virtual bool posicionar_impl(std::string_view rotulo, double x, double y) = 0;
    virtual bool redimensionar_impl(std::string_view rotulo, double largura, double altura) = 0;
    virtual bool elevar_impl(std::string_view rotulo) = 0;
    virtual bool fechar_impl(std::string_view rotulo) = 0;
    [[nodiscard]] virtual bool tocando_audio_impl(std::string_view rotulo) const = 0;
    [[nodiscard]] virtual std::optional<std::string> titulo_impl(std::string_view rotulo) const = 0;
    [[nodiscard]] virtual bool na_tela_impl(std::string_view rotulo) const = 0;
    virtual bool memoria_alvo_impl(std::string_view rotulo, NivelMemoria nivel) = 0;
    virtual bool suspender_impl(std::string_view rotulo) = 0;
    virtual bool retomar_impl(std::string_view rotulo, std::optional<std::int64_t> rolagem) = 0;
    virtual bool ferramentas_abrir_impl(std::string_view rotulo) = 0;
    virtual bool recarregar_impl(std::string_view rotulo, Recarga recarga) = 0;
    // passo -1 is back, +1 forward.
    virtual bool historico_ir_impl(std::string_view rotulo, int passo) = 0;
    [[nodiscard]] virtual bool historico_pode_impl(std::string_view rotulo, int passo) const = 0;
    virtual bool zoom_definir_impl(std::string_view rotulo, double nivel) = 0;
    [[nodiscard]] virtual std::optional<double> zoom_impl(std::string_view rotulo) const = 0;
    virtual bool imprimir_impl(std::string_view rotulo) = 0;
    virtual bool buscar_impl(std::string_view rotulo, const std::string& texto, SentidoBusca sentido) = 0;
    virtual bool buscar_terminar_impl(std::string_view rotulo) = 0;
    virtual bool focar_impl(std::string_view rotulo) = 0;
    // Start the work and hand `entregar` on to whatever answers; false when it could not even start (no such
    // webview). Delivering twice is harmless: only the first answer counts.
    virtual bool capturar_impl(std::string_view rotulo, Entrega<std::string> entregar) = 0;
    virtual bool limpar_dados_impl(std::string_view rotulo, const LimpezaDados& pedido,
                                   Entrega<std::expected<void, std::string>> entregar) = 0;
    virtual void filtro_definir_impl(const FiltroPedidos& f) = 0;
    virtual bool filtro_instalar_impl(std::string_view rotulo, const std::string& host_da_pagina) = 0;

    // For back ends: deliver what their engine reports. Handler-less events are dropped.
    void entregar_mensagem(const MensagemSite& m) const;
    void entregar_evento(const EventoWebview& e) const;
    // The new-window rule of the webview the application was made for: one user gesture opens one new window. The
    // first request of each gesture of a webview is asked (true); the later ones are refused here, and the first of
    // them is told once as janelas_recusadas. The engine itself opens nothing without a gesture.
    [[nodiscard]] bool gesto_abre_janela(const std::string& rotulo, std::uint64_t gesto) const;
    [[nodiscard]] std::optional<JanelaPopup> pedir_nova_janela(const PedidoNovaJanela& p) const;
    [[nodiscard]] std::optional<std::string> pedir_pagina_de_falha(const FalhaCarregamento& f) const {
        return m_ao_falha ? m_ao_falha(f) : std::nullopt;
    }
    [[nodiscard]] bool entregar_tecla(const TeclaWebview& t) const { return m_ao_tecla && m_ao_tecla(t); }
    [[nodiscard]] bool entregar_tecla_livre(const TeclaWebview& t) const { return m_ao_tecla_livre && m_ao_tecla_livre(t); }
    [[nodiscard]] bool entregar_ponteiro(const PonteiroWebview& p) const { return m_ao_ponteiro && m_ao_ponteiro(p); }
    void entregar_busca(const ResultadoBusca& r) const {
        if (m_ao_busca) m_ao_busca(r);
    }
    [[nodiscard]] bool permitir_navegacao(const PedidoNavegacao& p) const { return !m_ao_navegacao || m_ao_navegacao(p); }
    void entregar_servico(PedidoServico p, ResponderServico responder) const;
    void entregar_bloqueio(const PedidoBloqueado& p) const {
        if (m_ao_bloqueio) m_ao_bloqueio(p);
    }
    [[nodiscard]] std::optional<SubmenuSite> pedir_menu(const PedidoMenu& p) const {
        return m_ao_menu ? m_ao_menu(p) : std::nullopt;
    }

private:
    // Per webview, the last gesture that opened a window and whether its extra requests were told; forgotten with the
    // webview. Bookkeeping of the back end's reports, which come on the main thread.
    struct GestoJanela {
        std::uint64_t gesto = 0;
        bool avisado = false;
    };
    mutable std::map<std::string, GestoJanela, std::less<>> m_gestos;
    AoMensagem m_ao_mensagem;
    AoEvento m_ao_evento;
    AoNovaJanela m_ao_nova_janela;
    AoFalha m_ao_falha;
    AoTecla m_ao_tecla;
    AoTecla m_ao_tecla_livre;
    AoPonteiro m_ao_ponteiro;
    AoBusca m_ao_busca;
    AoNavegacao m_ao_navegacao;
    AoServico m_ao_servico;
    AoBloqueio m_ao_bloqueio;
    AoMenu m_ao_menu;
    AoPedirFechar m_ao_pedir_fechar;
};

// ---- events to internal pages ----
class Eventos {
public:
    virtual ~Eventos() = default;
    // Sends a named event with a JSON payload to every internal page, or only to the window `janela`.
    // Any thread.
    virtual void emitir(std::string_view nome, std::string payload_json, std::optional<std::string> janela = std::nullopt) = 0;
    // True when an internal page has said, over its bridge, that it listens for `nome` (an event sent before that
    // reaches nobody). Main thread.
    [[nodiscard]] virtual bool ouvido(std::string_view nome) const = 0;
};

// A library loaded at run time; it stays loaded while the handle lives.
class Biblioteca {
public:
    virtual ~Biblioteca();
    // The address of an exported symbol, or null.
    [[nodiscard]] virtual void* simbolo(const char* nome) const = 0;
    // Keeps the library in the process until it ends, whatever happens to the handle (a runtime whose internal
    // state must outlive every user).
    virtual void manter_ate_o_fim() = 0;
};

// ---- the system ----
class Sistema {
public:
    virtual ~Sistema() = default;
    // Process and memory priority. On Linux: setpriority for the process; the memory priority has no
    // counterpart and is a no-op (recorded by the fake).
    virtual void prioridade_acima_do_normal() = 0;
    virtual void prioridade_memoria_normal() = 0;
    virtual void prioridade_memoria_baixa() = 0;

    // ---- memory (any thread) ----
    // Physical memory of the machine, in MiB: the total and what is available now.
    [[nodiscard]] virtual std::optional<std::uint64_t> memoria_total_mb() = 0;
    [[nodiscard]] virtual std::optional<std::uint64_t> memoria_livre_mb() = 0;
    [[nodiscard]] virtual std::uint32_t processo_atual() = 0;
    // A process's use in MiB (the larger of resident and private); none when it cannot be read.
    [[nodiscard]] virtual std::optional<std::uint64_t> processo_uso_mb(std::uint32_t pid) = 0;
    // Keeps at least `minimo_mb` of the process resident. False when the system refuses or has no such limit
    // (Linux: no hard minimum working set exists for an unprivileged process).
    virtual bool processo_reservar(std::uint32_t pid, std::uint64_t minimo_mb, std::uint64_t maximo_mb) = 0;
    // Whether processo_reservar can ever succeed here and processo_soltar can reach another process: false where
    // neither can (Linux), so a reservation has nothing to ask of the engine's processes.
    [[nodiscard]] virtual bool reserva_possivel() = 0;
    // Gives the process's spare memory back to the system: own process on Linux returns the allocator's free
    // pages (malloc_trim); other processes are beyond what an unprivileged process may do.
    virtual void processo_soltar(std::uint32_t pid) = 0;
    // The engine's web processes (Linux: the WebKit web processes that are children of this process).
    struct ProcessoMotor {
        std::uint32_t pid = 0;
        std::uint32_t tipo = 0;  // 0 browser, 1 renderer, 4 GPU, other values other helpers
        std::vector<std::uint32_t> quadros;
    };
    [[nodiscard]] virtual std::vector<ProcessoMotor> processos_motor() = 0;

    // ---- the foreground and the taskbar (any thread) ----
    // The process that owns the window in front; 0 when none or unknown.
    [[nodiscard]] virtual std::uint32_t processo_em_frente() = 0;
    // Where the system reports changes of the window in front, `aviso` is called (on any thread) each time the
    // answer of processo_em_frente may have changed, from now until the platform goes away. Main thread, once.
    // X11: the root window's _NET_ACTIVE_WINDOW, which a window manager keeps; GDK reports its changes.
    virtual void frente_ao_mudar(std::function<void()> aviso) = 0;
    // Whether the last answer of processo_em_frente came from what frente_ao_mudar reports: while true, it cannot
    // change before a call of `aviso`, and asking again before one is wasted. False where the system keeps no such
    // record (X11 with no window manager: the input focus is what stands for the window in front, and nobody
    // reports where it goes), and the caller must look again by itself.
    [[nodiscard]] virtual bool frente_avisada() = 0;
    // The taskbar's auto-hide state bits (1 auto-hide, 2 always on top). None when the system has no such
    // taskbar (Linux): the taskbar switch then does nothing.
    [[nodiscard]] virtual std::optional<std::uint32_t> barra_estado() = 0;
    virtual void barra_aplicar(std::uint32_t estado) = 0;
    struct RetanguloFisico {
        std::int32_t esquerda = 0, topo = 0, direita = 0, base = 0;
    };
    [[nodiscard]] virtual std::optional<RetanguloFisico> barra_retangulo() = 0;
    [[nodiscard]] virtual std::optional<std::pair<std::int32_t, std::int32_t>> cursor_posicao() = 0;

    // ---- the program and the session ----
    // The running executable's full path. Any thread.
    [[nodiscard]] virtual std::optional<std::string> executavel() = 0;
    // What an autostart entry runs: the command line, already quoted for the session's launcher, and the program
    // it starts, as a plain path, so that a session skips the entry once that program is gone (uninstalled)
    // instead of trying it at every sign-in.
    struct EntradaAutoinicio {
        std::string linha_comando;
        std::string programa;
        friend bool operator==(const EntradaAutoinicio&, const EntradaAutoinicio&) = default;
    };
    // Autostart at sign-in under the application's identifier: present writes the entry, absent removes it (no
    // entry is fine). Fails, with the reason, when the entry could not be written or removed.
    // Linux: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<id>.desktop, whose TryExec is the program.
    [[nodiscard]] virtual std::expected<void, std::string> autoiniciar_registrar(
        std::string_view id, const std::optional<EntradaAutoinicio>& entrada) = 0;

    // Opens a web address in the user's own browser, without waiting for it and keeping nothing of the process it
    // starts. The error is the system's text. Any thread. Only http and https addresses go: another scheme (file:,
    // one a program registered) could start whatever claims it.
    // Linux: xdg-open with the address as its one argument (no shell).
    [[nodiscard]] std::expected<void, std::string> abrir_no_navegador(const std::string& endereco);

    // ---- updates (any thread) ----
    // What an installer package of this system looks like: the bytes every package begins with, and the ending of
    // the file name it is saved under. Linux: a Debian package (an ar archive whose first member is
    // debian-binary), saved as .deb.
    struct FormatoPacote {
        std::string cabecalho;
        std::string extensao;
    };
    [[nodiscard]] virtual FormatoPacote formato_pacote() = 0;
    // Hands an installer package that the caller has already verified to the system's own installer, which takes
    // it from there (and starts `executavel` again when it can); nothing is waited for. Only an absolute path to
    // a regular file goes (a link could point the installer anywhere). The error is the system's text.
    // Linux: the package goes to the desktop's handler for its type (the software installer, which asks the
    // user and installs through the package manager) with xdg-open and the path as its one argument, no shell.
    [[nodiscard]] std::expected<void, std::string> instalar_pacote(const std::filesystem::path& pacote,
                                                                   const std::string& executavel);

    // ---- disk (any thread) ----
    // Free bytes the calling user may still use on the volume that holds `pasta`; none when the system cannot
    // tell. Linux: statvfs (available blocks × fragment size).
    [[nodiscard]] virtual std::optional<std::uint64_t> espaco_livre(const std::filesystem::path& pasta) = 0;

    // ---- libraries loaded at run time (any thread) ----
    // Only by absolute path inside the executable's folder (its sub-folders included), so no search path, current
    // folder or outside file can decide what code comes in. The error says what was refused, or the loader's text.
    [[nodiscard]] std::expected<std::shared_ptr<Biblioteca>, std::string> biblioteca_carregar(
        const std::filesystem::path& caminho);

protected:
    // Starts the installer on a package the policy above accepted.
    [[nodiscard]] virtual std::expected<void, std::string> instalar_pacote_impl(const std::filesystem::path& pacote,
                                                                                const std::string& executavel) = 0;
    // Starts the browser on an address the policy above accepted.
    [[nodiscard]] virtual std::expected<void, std::string> abrir_no_navegador_impl(const std::string& endereco) = 0;
    // Loads a path the policy above accepted.
    [[nodiscard]] virtual std::expected<std::shared_ptr<Biblioteca>, std::string> biblioteca_abrir(
        const std::string& caminho) = 0;
};

// ---- operating-system input (main thread) ----
// What a physical mouse and keyboard would do, so a gesture reaches whatever they could reach: a site, the shell,
// another program. Points are physical pixels of the whole virtual screen, passed on as they come (no clamping).
struct PontoTela {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const PontoTela&, const PontoTela&) = default;
};

class Entrada {
public:
    enum class Botao { esquerdo, direito };
    // The keys a gesture may name.
    enum class Tecla { tab, enter, apagar, direita, esquerda };

    virtual ~Entrada() = default;
    // None when the position cannot be read.
    [[nodiscard]] virtual std::optional<PontoTela> cursor() = 0;
    virtual void cursor_mover(PontoTela p) = 0;
    // A press and at once a release of the button, where the cursor is.
    virtual void clicar(Botao b) = 0;
    // A turn of the wheel where the cursor is, in wheel units: 120 is one notch, positive turns away from the user
    // (the page goes up), negative towards the user.
    virtual void rolar(std::int32_t delta) = 0;
    // Types `texto` (UTF-8), then presses and releases `tecla`, in one go, into whatever has the keyboard focus.
    // An empty text types nothing.
    virtual void teclar(std::string_view texto, std::optional<Tecla> tecla) = 0;
};

// Where a bridge message came from: the webview, the window that holds it, and whether it is one of ours (an
// internal page on our scheme).
struct OrigemPonte {
    std::string webview;
    std::string janela;
    bool interna = false;
};

// Everything a back end provides, owned together.
class Plataforma {
public:
    virtual ~Plataforma() = default;
    virtual App& app() = 0;
    virtual Janelas& janelas() = 0;
    virtual Webviews& webviews() = 0;
    virtual Eventos& eventos() = 0;
    virtual Sistema& sistema() = 0;
    // Without downloads of its own (a wrapper, a back end that has none) every new download is cancelled.
    virtual Downloads& downloads();
    virtual Entrada& entrada() = 0;

    // For back ends: one message of an internal page's command bridge, in the bridge's text form (ponte.hpp).
    // Reading it, who may send what, and every answer and error text are the same on every back end; the
    // answer goes to `resposta`. Main thread.
    void ponte_receber(const OrigemPonte& origem, std::string_view mensagem, std::unique_ptr<Resposta> resposta);

protected:
    // The page of `webview` listens for the event `nome` from now on (until its next document). A back end
    // that hands every event to every internal page may ignore it.
    virtual void ponte_ouvir_impl(const std::string& webview, std::string_view nome) { (void)webview, (void)nome; }
};

}  // namespace plataforma
