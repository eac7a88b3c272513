/*
 * Puts the four input commands into the dispatch table, tying each command name to its function
 * and to the argument names read from the call; registrar_comandos_nucleo runs it on its own
 * table.
 */
#include "nucleo/comandos_gestos.hpp"

#include "lib/despacho/tabela.hpp"
#include "lib/gestos.hpp"

namespace qel {

void registrar_comandos_gestos(despacho::Tabela& tabela) {
    using despacho::arg;
    using despacho::p_app;
    tabela.registrar("gesto_teclar", gesto_teclar, p_app, arg<std::optional<std::string>>("texto"),
                     arg<std::optional<std::string>>("tecla"));
    tabela.registrar(
        "gesto_clicar_tela",
        [](Aplicacao& app, std::int32_t x, std::int32_t y, std::optional<bool> direito, std::optional<bool> voltar) {
            // Both flags may be missing: a call with only x and y becomes gesto_clicar_tela(app,
            // x, y, false, true).
            gesto_clicar_tela(app, x, y, direito.value_or(false), voltar.value_or(true));
        },
        p_app, arg<std::int32_t>("x"), arg<std::int32_t>("y"), arg<std::optional<bool>>("direito"),
        arg<std::optional<bool>>("voltar"));
    tabela.registrar("gesto_rolar_tela", gesto_rolar_tela, p_app, arg<std::int32_t>("x"), arg<std::int32_t>("y"),
                     arg<std::int32_t>("delta"));
    tabela.registrar("gesto_cursor_ir", gesto_cursor_ir, p_app, arg<std::int32_t>("x"), arg<std::int32_t>("y"));
}

}  // namespace qel
