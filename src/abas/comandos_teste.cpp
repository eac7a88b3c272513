/*
 * Registers a single command, teste_marca, which passes the caller's message unchanged to the test
 * log.
 */
#include "abas/comandos.hpp"

#include "abas/teste_log.hpp"
#include "lib/despacho/tabela.hpp"

namespace qel::abas {

void registrar_comandos_teste(despacho::Tabela& tabela) {
    using namespace despacho;
    tabela.registrar(
        "teste_marca", [](std::string msg) { teste_log(msg); }, arg<std::string>("msg"));
}

}  // namespace qel::abas
