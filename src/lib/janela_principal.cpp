#include "lib/janela_principal.hpp"

#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

#include <string>

namespace qel {

bool janela_principal_criar(Aplicacao& app) {
    auto& plat = app.plataforma;
    const std::string rotulo(kJanelaPrincipal);
    plataforma::OpcoesJanela janela;
    janela.titulo = "Qel";
    janela.largura = kLarguraPrincipal;
    janela.altura = kAlturaPrincipal;
    janela.visivel = false;
    if (!plat.janelas().criar(rotulo, janela)) return false;
    plataforma::OpcoesWebview pagina;
    pagina.url = "qel://app/index.html";
    pagina.interna = true;
    return plat.webviews().criar(rotulo, rotulo, pagina);
}

}  // namespace qel
