// The product build's side of the slow-save test switch: the program a person runs reads no such switch, and its
// saves never wait on purpose (the test build's gravar_devagar_de_teste.cpp reads QEL_TESTE_GRAVAR_DEVAGAR).
#include "office/gravar_devagar.hpp"

namespace qel::office {

std::vector<ModoDevagar> gravar_devagar_do_ambiente() { return {}; }

AntesDeTrocar gravar_devagar_passo(ModoDevagar, base::Relogio&) {
    return [](ControleGravacao&) {};
}

}  // namespace qel::office
