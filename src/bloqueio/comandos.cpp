// bloqueio_ligado and bloqueio_definir: the settings page's switch.
#include "bloqueio/bloqueio.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::bloqueio {

using despacho::arg;
using despacho::p_app;

void registrar_comandos(despacho::Tabela& t) {
    t.registrar(
        "bloqueio_ligado", [](Aplicacao& app) { return estado(app).ligado(); }, p_app);
    t.registrar(
        "bloqueio_definir",
        [](Aplicacao& app, bool ligado) -> std::expected<void, std::string> {
            auto& e = estado(app);
            auto r = bloqueio_definir(e, ligado);
            // Every open tab's filter reads the new switch at its next request.
            std::string arquivo;
            if (const auto pasta = e.pasta()) arquivo = (*pasta / kArquivoConjunto).string();
            app.plataforma.webviews().filtro_definir(plataforma::FiltroPedidos{arquivo, ligado});
            return r;
        },
        p_app, arg<bool>("ligado"));
}

}  // namespace qel::bloqueio
