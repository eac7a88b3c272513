#pragma once
// The platform layer: what the application asks of windows, webviews, events, the system and input, in its own
// vocabulary. Back ends: gtk/ (GTK 3 + WebKitGTK 4.1 + X11) and falsa/ (in memory, for tests). Only executables
// choose one; nothing outside gtk/ includes a GTK, GLib, WebKit or X11 header.
//
// Threads: every call here must be made on the main thread (the UI loop) unless it says otherwise;
// App::postar reaches the main thread from anywhere.
#include "plataforma/chamada.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
};

// ---- events to internal pages ----
class Eventos {
public:
    virtual ~Eventos() = default;
    // Sends a named event with a JSON payload to every internal page, or only to the window `janela`.
    // Any thread.
    virtual void emitir(std::string_view nome, std::string payload_json, std::optional<std::string> janela = std::nullopt) = 0;
};

// ---- the system ----
class Sistema {
public:
    virtual ~Sistema() = default;
    // Process and memory priority. On Linux: setpriority for the process; the memory priority has no
    // counterpart and is a no-op (recorded by the fake).
    virtual void prioridade_acima_do_normal() = 0;
    virtual void prioridade_memoria_normal() = 0;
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
