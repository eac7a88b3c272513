#pragma once
// The JSON form of ResultadoProfundidade for the command's answer (kept apart: resultado.hpp stays light).
#include "base/json.hpp"
#include "profundidade/resultado.hpp"

namespace qel::profundidade {

// Keys in the order foto, mapa, largura, altura, ms.
void to_json(base::Json& j, const ResultadoProfundidade& r);

}  // namespace qel::profundidade
