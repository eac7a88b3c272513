#pragma once
// The application core's commands: background mode, window life, lite mode, the freeze log and timings, and the
// profile's files set aside at start.
#include "base/json_fwd.hpp"

namespace qel::despacho {
class Tabela;
}

namespace qel {
struct GuardadoDoPerfil;

void registrar_comandos_nucleo(despacho::Tabela& tabela);
// A file set aside as the command perfil_guardados and the event perfil-guardado carry it: {arquivo, guardado,
// texto, propria}.
[[nodiscard]] base::Json perfil_guardado_json(const GuardadoDoPerfil& g);
}  // namespace qel
