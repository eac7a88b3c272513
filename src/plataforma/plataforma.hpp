#pragma once
// The platform layer: what the application asks of windows, webviews, events, the system and input, in its own
// vocabulary. Back ends: gtk/ (GTK 3 + WebKitGTK 4.1 + X11) and falsa/ (in memory, for tests). Only executables
// choose one; nothing outside gtk/ includes a GTK, GLib, WebKit or X11 header.
//
// Threads: every call here must be made on the main thread (the UI loop) unless it says otherwise;
// App::postar reaches the main thread from anywhere.
#include "plataforma/chamada.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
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
    // The one handler of page command calls: answers true when it took the call over.
    // A call it does not take is rejected with the not-found text naming the command.
    using Despachante = std::function<bool(Chamada&)>;
    virtual void definir_despachante(Despachante d) = 0;
};

// ---- windows, by label ----
struct OpcoesJanela {
    std::string titulo;
    double largura = 800, altura = 600;  // logical pixels
    bool visivel = false;
    bool decorada = true;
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
    virtual bool destruir(std::string_view rotulo) = 0;
    // A close request (the user's close button). The handler answers true to keep the window open.
    using AoPedirFechar = std::function<bool(std::string_view rotulo)>;
    virtual void ao_pedir_fechar(AoPedirFechar fn) = 0;
    using AoDestruir = std::function<void(std::string_view rotulo)>;
    virtual void ao_destruir(AoDestruir fn) = 0;
    // Physical pixels per logical pixel of the window's screen; none when the window does not exist.
    [[nodiscard]] virtual std::optional<double> fator_escala(std::string_view rotulo) const = 0;
};

// ---- webviews, by label ----
struct OpcoesWebview {
    std::string url;
    // Internal pages (our scheme) get the command bridge; site webviews never do.
    bool interna = false;
    // Scripts run at document start in the top frame, in this order.
    std::vector<std::string> scripts_iniciais;
    // Position inside the window; empty: fill the window.
    std::optional<Retangulo> area;
    // Internal pages only: a JSON object of feature flags the page reads as qelHost.capacidades (frozen).
    // Anything that is not a JSON object counts as {}.
    std::string capacidades_json;
};

class Webviews {
public:
    virtual ~Webviews() = default;
    [[nodiscard]] virtual bool criar(const std::string& rotulo, const std::string& janela, const OpcoesWebview& opcoes) = 0;
    [[nodiscard]] virtual bool existe(std::string_view rotulo) const = 0;
    virtual bool navegar(std::string_view rotulo, const std::string& url) = 0;
    // Runs a script in the top frame without waiting for it.
    virtual bool executar(std::string_view rotulo, const std::string& script) = 0;
    // Suspends (true) or resumes (false) the webview's page.
    virtual bool dormir(std::string_view rotulo, bool dormir) = 0;
    [[nodiscard]] virtual std::optional<std::string> url(std::string_view rotulo) const = 0;
    // Text messages that a page's top frame posts to the host (site tabs' "qel-" messages).
    using AoMensagem = std::function<void(std::string_view rotulo, std::string_view texto)>;
    virtual void ao_mensagem(AoMensagem fn) = 0;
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
};

// ---- events to internal pages ----
class Eventos {
public:
    virtual ~Eventos() = default;
    // Sends a named event with a JSON payload to every internal page, or only to the window `janela`.
    // Any thread.
    virtual void emitir(std::string_view nome, std::string payload_json, std::optional<std::string> janela = std::nullopt) = 0;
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
    // Autostart at sign-in under the application's identifier: present writes the entry that runs
    // `linha_comando` (already quoted for the session's launcher), absent removes it (no entry is fine). Fails,
    // with the reason, when the entry could not be written or removed.
    // Linux: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/<id>.desktop.
    [[nodiscard]] virtual std::expected<void, std::string> autoiniciar_registrar(std::string_view id, const std::optional<std::string>& linha_comando) = 0;

    // ---- libraries loaded at run time (any thread) ----
    // Only by absolute path inside the executable's folder (its sub-folders included), so no search path, current
    // folder or outside file can decide what code comes in. The error says what was refused, or the loader's text.
    [[nodiscard]] std::expected<std::shared_ptr<Biblioteca>, std::string> biblioteca_carregar(const std::filesystem::path& caminho);

protected:
    // Loads a path the policy above accepted.
    [[nodiscard]] virtual std::expected<std::shared_ptr<Biblioteca>, std::string> biblioteca_abrir(const std::string& caminho) = 0;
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
};

}  // namespace plataforma
