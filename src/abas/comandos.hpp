#pragma once
// The bodies of the tab module's commands, registered into the command table.

namespace qel::despacho {
class Tabela;
}

namespace qel::abas {

void registrar_comandos_teste(despacho::Tabela& tabela);

}  // namespace qel::abas
