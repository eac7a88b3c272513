#pragma once
// The search module's commands, registered into the command table.

namespace qel::despacho {
class Tabela;
}

namespace qel::busca {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::busca
