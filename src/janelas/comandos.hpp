#pragma once
// The window-placement command of the `janelas` module.
namespace qel::despacho {
class Tabela;
}

namespace qel::janelas {
void registrar_comandos(despacho::Tabela& tabela);
}  // namespace qel::janelas
