#pragma once
// The downloaded index's commands, registered into the command table.

namespace qel::despacho {
class Tabela;
}

namespace qel::indice {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::indice
