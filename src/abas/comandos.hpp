#pragma once
// The bodies of the tab module's commands, registered into the command table, and the operations other
// modules call.
#include "plataforma/plataforma.hpp"

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace qel {
struct Aplicacao;
}
namespace qel::despacho {
class Tabela;
}

namespace qel::abas {

inline constexpr std::string_view kErroSemAba = "aba não encontrada";
inline constexpr std::string_view kErroJanelaPrincipal = "janela principal não encontrada";
// How long a task waits for the main thread to build or look a webview up.
inline constexpr std::chrono::seconds kEsperaPrincipal{10};
// One step of a slide: about 120 positions per second.
inline constexpr std::chrono::milliseconds kPassoDeslizar{8};

void registrar_comandos_teste(despacho::Tabela& tabela);
void registrar_comandos(despacho::Tabela& tabela);

// Puts a webview to sleep (hidden, low memory, its page suspended) unless it is playing audio, or wakes it.
// Main thread.
[[nodiscard]] std::expected<void, std::string> webview_dormir(Aplicacao& app, std::string_view rotulo, bool dormir);

// The theme of every window and of the pages' prefers-color-scheme. Main thread.
void tema_aplicar(Aplicacao& app, bool escuro);

struct PedidoAba {
    std::string rotulo;
    std::string url;
    plataforma::Retangulo area;
    std::optional<plataforma::CorFundo> cor;
    bool anonima = false;
};
// Builds a site tab as a child of `main` with its scripts and handlers. Off the main thread.
[[nodiscard]] std::expected<void, std::string> aba_criar_webview(Aplicacao& app, const PedidoAba& pedido);

// The tab of the first address on a first start's command line, made at once, on the main window's stage, so that
// the page shows as soon as it is drawn (the shell page would make it only once it is up, half a second or more
// later, and then show it); the shell page takes it when it starts. Its label, or empty when it could not be made.
// `escuro`: the app's theme, whose background the tab shows until its page paints.
[[nodiscard]] std::string aba_da_linha_criar(Aplicacao& app, const std::string& url, bool escuro);
// That tab painted its first frame before the shell page took it: the shell page may load now. Main thread.
void aba_da_linha_pintou(Aplicacao& app, const std::string& rotulo);

// Slides the tab's top edge from deY to ateY over `ms` on an ease-out cubic, driven by the application's clock.
// Off the main thread.
[[nodiscard]] std::expected<void, std::string> aba_deslizar(Aplicacao& app, const std::string& rotulo, double x, double de_y,
                                                            double ate_y, double largura, double altura, std::uint64_t ms);
// The curve's position at `decorrido` of `duracao` milliseconds.
[[nodiscard]] double deslizar_posicao(double de_y, double ate_y, double decorrido, double duracao);

}  // namespace qel::abas
