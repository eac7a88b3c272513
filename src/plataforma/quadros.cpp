#include "plataforma/quadros.hpp"

#include "base/url_curl.hpp"

namespace plataforma {

bool quadro_permitido(std::span<const std::string> permitidos, std::string_view endereco) {
    // Both sides through the same parser: the host compared is the host the engine will connect to (a user name
    // before "@", letter case and the scheme's default port cannot make another host look like the allowed one),
    // and dot segments are gone from the path before it is compared.
    const auto pedido = base::url_resolver("", endereco);
    if (!pedido) return false;
    for (const std::string& p : permitidos) {
        // Written as it is meant: an origin and a path ending in "/", nothing after it.
        if (!p.ends_with('/') || p.find_first_of("?#") != std::string::npos) continue;
        const auto permitido = base::url_resolver("", p);
        if (!permitido) continue;
        if (permitido->partes.esquema != pedido->partes.esquema || permitido->partes.host != pedido->partes.host ||
            permitido->partes.porta != pedido->partes.porta)
            continue;
        if (pedido->caminho.starts_with(permitido->caminho)) return true;
    }
    return false;
}

}  // namespace plataforma
