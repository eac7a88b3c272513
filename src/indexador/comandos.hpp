#pragma once
// The local index's commands, registered into the command table (the cap's three live in the command layer).

namespace qel::despacho {
class Tabela;
}

namespace qel::indexador {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::indexador
