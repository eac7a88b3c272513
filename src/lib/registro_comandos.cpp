#include "lib/registro_comandos.hpp"

#include "abas/comandos.hpp"
#include "busca/comandos.hpp"
#include "lib/comandos_nucleo.hpp"

namespace qel {

void registrar_comandos(despacho::Tabela& tabela) {
    // One line per module; keep them in the order of the command table.
    registrar_comandos_nucleo(tabela);
    abas::registrar_comandos_teste(tabela);
    busca::registrar_comandos(tabela);
}

}  // namespace qel
