#pragma once
// Which requests for our own scheme (qel://app/...) are answered. The engine's rules for the scheme (display
// isolation) keep a site from loading it in most ways, not in all: a site's synchronous XMLHttpRequest, from its
// tab or from a site's frame inside one of our pages, still reaches the scheme's handler, and the files and the
// application's own addresses (servico.hpp) would answer it. So the handler itself answers only our own pages, the
// same on every back end:
// - the webview that asks is one of ours and shows one of our pages now (an internal webview, or a tab on one of
//   our office pages); a site tab, a popup or a webview we do not know gets nothing;
// - and the request does not come from another origin: the engine sends the asking document's origin with every
//   cross-origin request (a site's, also from a frame inside our page, or "null" from an opaque one), and a
//   referrer, when it sends one, is the asking document's address. Our own pages send ours or none.
#include <optional>
#include <string_view>

namespace plataforma {

struct PedidoEsquemaInterno {
    bool webview_nossa = false;         // the webview that asks is one the back end made (none of a site's popups)
    std::string_view endereco_webview;  // the top document it shows now
    std::optional<std::string_view> origem;      // the request's Origin header, when it has one
    std::optional<std::string_view> referencia;  // its Referer header, when it has one
};

[[nodiscard]] bool esquema_interno_aceitar(const PedidoEsquemaInterno& p);

}  // namespace plataforma
