#include "lib/segunda_instancia.hpp"

#include "base/relogio.hpp"
#include "lib/aplicacao.hpp"
#include "lib/janela_principal.hpp"
#include "lib/processo.hpp"
#include "plataforma/plataforma.hpp"

namespace qel {

void ao_abrir_segunda_instancia(Aplicacao& app, const std::vector<std::string>& argumentos, const std::string& /*pasta*/) {
    auto& plat = app.plataforma;
    processo().app_escondida.exchange(false);
    processo().marcar_mostrada(app.relogio.agora());
    if (plat.webviews().existe(kJanelaPrincipal)) plat.webviews().dormir(kJanelaPrincipal, false);
    if (plat.janelas().existe(kJanelaPrincipal)) {
        plat.janelas().desminimizar(kJanelaPrincipal);
        plat.janelas().mostrar(kJanelaPrincipal);
        plat.janelas().focar(kJanelaPrincipal);
    }
    plat.sistema().prioridade_memoria_normal();
    // The classifier's file task restarts here once the classifier exists (when it holds no model and
    // QEL_SEM_CLASSIFICADOR is absent).
    plat.eventos().emitir("qel-mostrada", "null");
    // The office tab takes the office files named in `argumentos` once it exists.
    (void)argumentos;
}

}  // namespace qel
