#include "lib/janela_evento.hpp"

#include "lib/aplicacao.hpp"
#include "lib/janela_principal.hpp"
#include "plataforma/plataforma.hpp"

namespace qel {

void janela_evento_instalar(Aplicacao& app) {
    auto& plat = app.plataforma;
    // Closing lets the window go; background mode (which hides instead) joins here with its module.
    plat.janelas().ao_pedir_fechar([](std::string_view) { return false; });
    plat.janelas().ao_destruir([&plat](std::string_view rotulo) {
        if (rotulo == kJanelaPrincipal) plat.app().sair(0);
    });
}

}  // namespace qel
