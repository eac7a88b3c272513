#include "profundidade/comandos.hpp"

#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"
#include "lib/processo.hpp"
#include "profundidade/ajustes.hpp"
#include "profundidade/profundidade.hpp"
#include "profundidade/resultado_json.hpp"

namespace qel::profundidade {

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    // An async command: the body runs on the blocking pool (the fetch, a model download, the network).
    tabela.registrar(
        "profundidade_imagem",
        [](Aplicacao& app, std::shared_ptr<Profundidade> p, std::string url) {
            return profundidade_baixar_e_estimar(*p, enderecos(app), url);
        },
        p_app, estado<Profundidade>("prof"), arg<std::string>("url"));
    // An async command too: it may download the model and opens the network before the page lights the 3D mode.
    tabela.registrar(
        "tres_d_preparar",
        [](Aplicacao& app, std::shared_ptr<Profundidade> p) { return profundidade_preparar(*p, enderecos(app)); }, p_app,
        estado<Profundidade>("prof"));
    tabela.registrar(
        "tres_d_modo",
        [](Aplicacao& app, bool ligado) {
            processo(app).tres_d_ligado.exchange(ligado);
            tres_d_aplicar_ajustes(app);
        },
        p_app, arg<bool>("ligado"));
    tabela.registrar(
        "tres_d_cabeca", [](Aplicacao& app, float x, float y) { tres_d_cabeca(app, x, y); }, p_app, arg<float>("x"),
        arg<float>("y"));
}

}  // namespace qel::profundidade
