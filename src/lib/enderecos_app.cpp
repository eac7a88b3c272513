#include "lib/enderecos_app.hpp"

#include "base/enderecos.hpp"
#include "lib/aplicacao.hpp"

namespace qel {

const base::Enderecos& enderecos(Aplicacao& app) { return *app.estados.obter_ou_criar<base::Enderecos>(); }

}  // namespace qel
