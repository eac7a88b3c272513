/*
 * Keeps Processo among the application's managed states, so its callers share one.
 */
#include "lib/processo.hpp"

#include "lib/aplicacao.hpp"

namespace qel {

Processo& processo(Aplicacao& app) { return *app.estados.obter_ou_criar<Processo>(); }

}  // namespace qel
