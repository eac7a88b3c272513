#pragma once
// The translation module's commands in the command table.
namespace qel::despacho {
class Tabela;
}

namespace qel::traducao {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::traducao
