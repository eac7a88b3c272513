#pragma once
// One call for fetching an address that came from outside (a page's link, a site's redirect): the
// internal-address guard is on for every connection, and redirects are followed here, hop by hop, so the caller
// judges every hop before it is fetched (same site, robots.txt, already seen...). Blocking, like http_executar.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "base/http.hpp"
#include "base/url_curl.hpp"

namespace base {

// Whether the fetch may go on to this hop: nothing, or why not.
using AprovarSalto = std::function<std::expected<void, std::string>(const UrlResolvida& proximo)>;

struct RespostaGuardada {
    RespostaHttp resposta;  // of the last hop; its url_final is that hop's address
    long saltos = 0;        // redirects followed
};

struct FalhaGuardada {
    std::string url;               // the hop that failed or was refused
    std::optional<ErroHttp> http;  // the client's failure, when it was one
    std::string motivo;            // the text: the client's, or the refusal's
};

// GET (or the request's method) of `pedido.url` with the guard on, following at most `max_saltos` redirects
// (301, 302, 303, 307, 308 with a Location) that resolve to http or https addresses and that `aprovar` lets
// through; 303, and 301/302 after a POST, go on as GET without a body, as browsers do. A redirect without a usable
// Location is the answer itself.
[[nodiscard]] std::expected<RespostaGuardada, FalhaGuardada> url_buscar_guardado(PedidoHttp pedido, const AprovarSalto& aprovar,
                                                                                 long max_saltos);

}  // namespace base
