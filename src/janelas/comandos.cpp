/*
 * Binds the command name "janelas_mover" to the function that moves webviews, passing it the
 * application and the decoded "itens" list.
 */
#include "janelas/comandos.hpp"

#include "janelas/mover.hpp"
#include "lib/despacho/tabela.hpp"

namespace qel::janelas {

void registrar_comandos(despacho::Tabela& tabela) {
    tabela.registrar(
        "janelas_mover", [](Aplicacao& app, std::vector<Posicao> itens) { janelas_mover(app, std::move(itens)); },
        despacho::p_app, despacho::arg<std::vector<Posicao>>("itens"));
}

}  // namespace qel::janelas
