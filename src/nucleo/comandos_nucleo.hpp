#pragma once
// The application core's commands: background mode, window life, lite mode, the freeze log and timings.
namespace qel::despacho {
class Tabela;
}

namespace qel {
void registrar_comandos_nucleo(despacho::Tabela& tabela);
}  // namespace qel
