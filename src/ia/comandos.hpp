#pragma once
// The cloud-model commands in the command table.

namespace qel::despacho {
class Tabela;
}

namespace qel::ia {

void registrar_comandos(despacho::Tabela& tabela);

}  // namespace qel::ia
