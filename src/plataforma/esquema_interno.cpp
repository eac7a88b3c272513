#include "plataforma/esquema_interno.hpp"

namespace plataforma {

namespace {
// Our pages' origin as the engine serialises it in an Origin header, and the start of their addresses.
constexpr std::string_view kOrigem = "qel://app";
constexpr std::string_view kEnderecos = "qel://app/";
}  // namespace

bool esquema_interno_aceitar(const PedidoEsquemaInterno& p) {
    if (!p.webview_nossa || !p.endereco_webview.starts_with(kEnderecos)) return false;
    if (p.origem && *p.origem != kOrigem) return false;
    if (p.referencia && !p.referencia->starts_with(kEnderecos)) return false;
    return true;
}

}  // namespace plataforma
