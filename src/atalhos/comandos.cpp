// atalhos_definir and atalho_icone.
#include "atalhos/atalhos.hpp"
#include "atalhos/icone.hpp"
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"

namespace qel::atalhos {

using despacho::arg;
using despacho::p_app;

void registrar_comandos(despacho::Tabela& t) {
    t.registrar(
        "atalhos_definir",
        [](Aplicacao& app, std::vector<Atalho> lista) {
            // The list is moved into the state; the background task then owns its copy of the
            // missing domains but holds `app` by reference, so `app` must outlive the task.
            auto faltam = atalhos_definir(estado(app), std::move(lista));
            // Detached: the command answers at once, the icons arrive for the next menu.
            if (!faltam.empty())
                app.runtime.bloqueante(
                    [&app, faltam = std::move(faltam)] { atalhos_baixar_icone(estado(app), app.relogio, enderecos(app), faltam); });
        },
        p_app, arg<std::vector<Atalho>>("lista"));
    // The handler itself makes the requests one after another: the page, then up to six
    // candidates.
    t.registrar(
        "atalho_icone", [](Aplicacao& app, std::string endereco) { return atalho_icone(enderecos(app), endereco); }, p_app,
        arg<std::string>("endereco"));
}

}  // namespace qel::atalhos
