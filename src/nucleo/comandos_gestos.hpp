#pragma once
// The gesture commands: typing, clicks, wheel turns and cursor moves as operating-system input.
namespace qel::despacho {
class Tabela;
}

namespace qel {
void registrar_comandos_gestos(despacho::Tabela& tabela);
}  // namespace qel
