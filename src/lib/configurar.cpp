/*
 * Carries out set-up in a fixed order: process priority, data folder, managed states, main window,
 * and then showing it. The states need the resolved folder, and they are registered before the
 * window is created. The first step that reports an error ends set-up and its message goes back to
 * the caller.
 */
#include "lib/configurar.hpp"

#include "base/log.hpp"
#include "lib/aplicacao.hpp"
#include "lib/janela_principal.hpp"
#include "lib/pasta_dados.hpp"
#include "plataforma/plataforma.hpp"

#include <algorithm>

namespace qel {

bool iniciado_em_segundo_plano(const std::vector<std::string>& argumentos) {
    // The program path is skipped, and an empty list is searched from its own end.
    return std::find(argumentos.begin() + (argumentos.empty() ? 0 : 1), argumentos.end(), "--segundo-plano") != argumentos.end();
}

std::expected<void, std::string> estados_registrar(Aplicacao& app, const std::filesystem::path& pasta_dados) {
    // The model, index and radar states join here, in set-up's order, as their modules are built.
    app.estados.registrar(std::make_shared<PastaDados>(PastaDados{pasta_dados}));
    return {};
}

std::expected<void, std::string> configurar_app(Aplicacao& app) {
    auto& plat = app.plataforma;
    plat.sistema().prioridade_acima_do_normal();
    auto pasta = pasta_dados_resolver();
    if (!pasta) return std::unexpected(pasta.error());
    if (auto r = estados_registrar(app, *pasta); !r) return r;
    if (!janela_principal_criar(app)) return std::unexpected(std::string("não consegui criar a janela principal"));
    // A background start still creates the window; it only leaves it hidden.
    if (!iniciado_em_segundo_plano(app.argumentos)) plat.janelas().mostrar(kJanelaPrincipal);
    return {};
}

}  // namespace qel
