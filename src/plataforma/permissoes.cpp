#include "plataforma/permissoes.hpp"

namespace plataforma {

namespace {
constexpr std::string_view kOrigemInterna = "qel://app/";
}

DecisaoPermissao decidir_permissao(std::string_view uri, bool interna, PedidoPermissao pedido) {
    // An internal webview that somehow shows another address gets nothing: the grant follows the page, not the view.
    if (!interna || !uri.starts_with(kOrigemInterna)) return DecisaoPermissao::negar;
    switch (pedido) {
        case PedidoPermissao::camera:
        case PedidoPermissao::microfone:
        case PedidoPermissao::camera_e_microfone:
            return DecisaoPermissao::permitir;
        case PedidoPermissao::tela:
        case PedidoPermissao::outro:
            break;
    }
    return DecisaoPermissao::negar;
}

}  // namespace plataforma
