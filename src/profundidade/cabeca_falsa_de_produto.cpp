// The product build's side of the made-up head: the program a person runs reads no such switch, and the 3D photos
// follow the camera (the test build's cabeca_falsa_de_teste.cpp reads QEL_3D_CABECA_FALSA).
#include "profundidade/cabeca_falsa.hpp"

namespace qel::profundidade {

bool cabeca_falsa_pedida() { return false; }

}  // namespace qel::profundidade
