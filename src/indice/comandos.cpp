#include "indice/comandos.hpp"

#include "base/json.hpp"
#include "busca/resultado.hpp"
#include "indice/buscar.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"

namespace qel::indice {

void registrar_comandos(despacho::Tabela& tabela) {
    using namespace despacho;
    // Async bodies (the blocking pool): the first call waits for the opening's downloads. Both always answer:
    // an unavailable index gives [] and null.
    tabela.registrar(
        "indice_buscar",
        [](Aplicacao& app, std::string termo) -> base::Json {
            return busca::resultados_para_json(indice_buscar(app.runtime, app.relogio, enderecos(app), termo));
        },
        p_app, arg<std::string>("termo"));
    tabela.registrar(
        "indice_aquecer", [](Aplicacao& app) { indice_aquecer(app.runtime, enderecos(app)); }, p_app);
}

}  // namespace qel::indice
