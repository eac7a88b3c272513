#include "plataforma/permissoes.hpp"

namespace plataforma {

namespace {
constexpr std::string_view kOrigemInterna = "qel://app/";
}

DecisaoPermissao decidir_permissao(std::string_view uri, bool interna, PedidoPermissao pedido) {
    // An internal webview that somehow shows another address gets nothing: the grant follows the page, not the view.
    if (!interna || !uri.starts_with(kOrigemInterna)) return DecisaoPermissao::negar;
    return pedido == PedidoPermissao::camera ? DecisaoPermissao::permitir : DecisaoPermissao::negar;
}

}  // namespace plataforma
