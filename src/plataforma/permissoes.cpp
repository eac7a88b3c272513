#include "plataforma/permissoes.hpp"

namespace plataforma {

namespace {
constexpr std::string_view kOrigemInterna = "qel://app/";
// The shell page itself, the one page whose voice records the microphone.
constexpr std::string_view kPaginaPrincipal = "qel://app/index.html";

bool pagina_principal(std::string_view uri) {
    if (!uri.starts_with(kPaginaPrincipal)) return false;
    const std::string_view resto = uri.substr(kPaginaPrincipal.size());
    return resto.empty() || resto.front() == '?' || resto.front() == '#';
}
}  // namespace

DecisaoPermissao decidir_permissao(std::string_view uri, bool interna, PedidoPermissao pedido) {
    // An internal webview that somehow shows another address gets nothing: the grant follows the page, not the view.
    if (!interna || !uri.starts_with(kOrigemInterna)) return DecisaoPermissao::negar;
    if (pedido == PedidoPermissao::camera) return DecisaoPermissao::permitir;
    if (pedido == PedidoPermissao::microfone && pagina_principal(uri)) return DecisaoPermissao::permitir;
    return DecisaoPermissao::negar;
}

}  // namespace plataforma
