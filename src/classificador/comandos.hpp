#pragma once
// The classifier's commands in the command table.
namespace qel::despacho {
class Tabela;
}

namespace qel::classificador {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::classificador
