/*
 * Asks the registered guard first, and quits with code 0 when nothing is registered or it
 * declines.
 */
#include "lib/guarda_saida.hpp"

#include "lib/aplicacao.hpp"
#include "plataforma/plataforma.hpp"

namespace qel {

bool sair_perguntando(Aplicacao& app) {
    const auto guarda = app.estados.obter<GuardaSaida>();
    if (guarda && guarda->pedir && guarda->pedir(app)) return true;
    app.plataforma.app().sair(0);
    return false;
}

}  // namespace qel
