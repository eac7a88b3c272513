#pragma once
// The trail commands in the command table.

namespace qel::despacho {
class Tabela;
}

namespace qel::trilha {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::trilha
