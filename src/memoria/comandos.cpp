/*
 * Registers the memory reservation under its command name, passing it the application, the data
 * folder's path and the visible labels taken from the call.
 */
#include "memoria/comandos.hpp"

#include "lib/despacho/tabela.hpp"
#include "lib/pasta_dados.hpp"
#include "memoria/reservar.hpp"

namespace qel::memoria {

void registrar_comandos(despacho::Tabela& tabela) {
    // The descriptors after the lambda follow the order of its parameters.
    tabela.registrar(
        "memoria_reservar",
        [](Aplicacao& app, std::shared_ptr<PastaDados> dados, std::vector<std::string> visiveis) {
            return memoria_reservar(app, dados->caminho, visiveis);
        },
        despacho::p_app, despacho::estado<PastaDados>("dados"), despacho::arg<std::vector<std::string>>("visiveis"));
}

}  // namespace qel::memoria
