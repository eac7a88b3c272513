// aba_criar: a site tab is built on the main thread as a child webview of `main`, with its scripts, its
// handlers' context and the hook points of the block list and the downloads.
#include "abas/comandos.hpp"
#include "abas/endereco.hpp"
#include "abas/estado.hpp"
#include "abas/scripts.hpp"
#include "abas/teste_log.hpp"
#include "lib/aplicacao.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "lib/janela_principal.hpp"
#include "lib/principal_esperar.hpp"
#include "lib/processo.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace qel::abas {

std::expected<void, std::string> aba_criar_webview(Aplicacao& app, const PedidoAba& p) {
    teste_log(p.rotulo + " criar: pedido (" + p.url + ")");
    auto& est = estado(app);
    // Everything that can fail the command happens here, before or at the attachment: no failure leaves a
    // partly attached webview.
    auto feito = no_principal_ate(app, kEsperaPrincipal, [&app, &est, p]() -> std::expected<void, std::string> {
        auto& plat = app.plataforma;
        if (!plat.janelas().existe(kJanelaPrincipal)) return std::unexpected(std::string(kErroJanelaPrincipal));
        // A local page opens only when a launch handed over exactly this file address.
        if (auto r = aba_endereco_verificar(p.url); !r && !enderecos_da_linha(app).arquivo_liberado(p.url)) return r;
        plataforma::OpcoesWebview o;
        o.url = p.url;
        o.scripts_iniciais = scripts_da_aba(processo(app), std::getenv("QEL_TESTE_LOG") != nullptr);
        o.area = p.area;
        o.privada = p.anonima;
        o.fundo = p.cor;
        // The handlers know the tab before its first event can arrive.
        est.registrar(p.rotulo, ContextoAba{p.anonima, p.cor});
        if (!plat.webviews().criar(p.rotulo, std::string(kJanelaPrincipal), o)) {
            est.esquecer(p.rotulo);
            return std::unexpected("a janela principal recusou a webview " + p.rotulo + " (rótulo em uso?)");
        }
        return {};
    });
    if (!feito) return std::unexpected(std::string("a janela principal não respondeu a tempo"));
    if (!*feito) return *feito;
    teste_log(p.rotulo + " criar: aba criada");
    // What follows cannot fail the command.
    const auto g = est.ganchos();
    if (g.bloqueio_instalar && !std::getenv("QEL_SEM_BLOQUEIO")) g.bloqueio_instalar(p.rotulo, p.url);
    if (g.download_instalar) g.download_instalar(p.rotulo);
    return {};
}

namespace {

// What the shell page gives a tab's stage beside its side rail and under its top bar, in a window of the size it
// opens with; the page sets the stage's real size when it shows the tab.
constexpr double kTrilho = 76;
constexpr double kBarra = 44;

// A label as the shell page makes them: "site-", the time in milliseconds, "-" and four hex digits.
std::string rotulo_novo() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::random_device aleatorio;
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(aleatorio() & 0xffffu));
    return "site-" + std::to_string(ms) + "-" + hex;
}

}  // namespace

std::string aba_da_linha_criar(Aplicacao& app, const std::string& url, bool escuro) {
    // On the stage at once: the window has nothing else to show yet, and the page paints where it will be seen
    // (made off screen and moved there, it would be drawn once more).
    const std::uint8_t fundo = escuro ? 0 : 255;
    PedidoAba p{rotulo_novo(), url, {kTrilho, kBarra, kLarguraPrincipal - kTrilho, kAlturaPrincipal - kBarra},
                plataforma::CorFundo{fundo, fundo, fundo}, false};
    if (auto r = aba_criar_webview(app, p); !r) {
        teste_log(p.rotulo + " criar: a aba da linha de comando não foi feita: " + r.error());
        return {};
    }
    return p.rotulo;
}

void aba_da_linha_pintou(Aplicacao& app, const std::string& rotulo) {
    teste_log(rotulo + " criar: pintou antes da página");
    // Its page is up: the shell page's turn.
    pagina_principal_carregar(app);
}

}  // namespace qel::abas
