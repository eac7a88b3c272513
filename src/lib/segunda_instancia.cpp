#include "lib/segunda_instancia.hpp"

#include "base/relogio.hpp"
#include "lib/aplicacao.hpp"
#include "lib/janela_principal.hpp"
#include "lib/processo.hpp"
#include "plataforma/plataforma.hpp"

namespace qel {

void ao_abrir_segunda_instancia(Aplicacao& app, const std::vector<std::string>& argumentos, const std::string& /*pasta*/) {
    auto& plat = app.plataforma;
    processo(app).app_escondida.exchange(false);
    processo(app).marcar_mostrada(app.relogio.agora());
    if (plat.webviews().existe(kJanelaPrincipal)) plat.webviews().dormir(kJanelaPrincipal, false);
    if (plat.janelas().existe(kJanelaPrincipal)) {
        plat.janelas().desminimizar(kJanelaPrincipal);
        plat.janelas().mostrar(kJanelaPrincipal);
        plat.janelas().focar(kJanelaPrincipal);
    }
    plat.sistema().prioridade_memoria_normal();
    // The classifier's own reaction (restarting its file task) is run by start-up beside this one: the core
    // cannot see the modules.
    plat.eventos().emitir("qel-mostrada", "null");
    (void)argumentos;
}

}  // namespace qel
