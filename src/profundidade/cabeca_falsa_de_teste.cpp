#include "profundidade/cabeca_falsa.hpp"

#include <cstdlib>

namespace qel::profundidade {

// Presence counts, as for QEL_3D_LIGADO.
bool cabeca_falsa_pedida() { return std::getenv("QEL_3D_CABECA_FALSA") != nullptr; }

}  // namespace qel::profundidade
