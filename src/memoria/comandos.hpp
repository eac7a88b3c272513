#pragma once
// The memory reservation command of the `memoria` module.
namespace qel::despacho {
class Tabela;
}

namespace qel::memoria {
void registrar_comandos(despacho::Tabela& tabela);
}  // namespace qel::memoria
