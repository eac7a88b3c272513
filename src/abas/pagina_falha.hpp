#pragma once
// The page a site tab shows in place of a site that could not be loaded (or whose page stopped): what went wrong
// in plain Portuguese, the address, the engine's own text in small print and, for web addresses, a link that tries
// again.
#include "plataforma/plataforma.hpp"

#include <string>

namespace qel::abas {

// The heading for a failure's kind.
[[nodiscard]] std::string pagina_falha_titulo(plataforma::FalhaCarregamento::Motivo motivo);

// The whole HTML document. Every text from the failure (address, host, the engine's text) is escaped; the
// document has no script, since it runs in the origin of the address that failed.
[[nodiscard]] std::string pagina_falha_html(const plataforma::FalhaCarregamento& falha);

}  // namespace qel::abas
