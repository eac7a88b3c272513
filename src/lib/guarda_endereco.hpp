#pragma once
// The internal-address guard: before the back end fetches an address a page handed it, only plain web
// addresses pass, and an address whose host is this machine or a private or link-local network is refused with
// "endereço interno". The text check looks at the address only; the fetch then resolves the name through
// `url_verificar`, which refuses a name that resolves to an internal address and answers the checked addresses
// to connect to. A fetch that follows redirects checks every hop the same way.
#include "base/endereco_interno.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

inline constexpr std::string_view kErroInterno = base::kErroInterno;
inline constexpr std::string_view kErroEsquema = "só http/https";

// The parts of a web address the guard and the fetch need, as a URL parser of the web platform gives them:
// the scheme and host lower-cased, IPv4 hosts in any number form written out in dotted decimal, IPv6 hosts
// in brackets.
struct UrlWeb {
    std::string esquema;
    std::string host;
    std::uint16_t porta = 0;  // the scheme's default when none is written
};
[[nodiscard]] std::expected<UrlWeb, std::string> url_analisar(std::string_view texto);

// The text check: nothing, or the error text for the page. The host is judged by the one internal-address
// policy (base/endereco_interno.hpp) as this parser reads it and as the HTTP client's parser reads it; an address
// the two read as different hosts is refused, so what was checked is what the fetch connects to.
[[nodiscard]] std::expected<void, std::string> url_rejeitar_interno(std::string_view url);

// Name resolution: the addresses of a host name as text, or the resolver's error text.
using Resolvedor = std::function<std::expected<std::vector<std::string>, std::string>(std::string_view host)>;
// The system's resolver (blocking: call it on the blocking pool).
[[nodiscard]] Resolvedor resolvedor_sistema();

struct EnderecoVerificado {
    UrlWeb url;
    std::vector<std::string> enderecos;  // every one checked; connect only to these
};
// The text check, then resolution: refused when any address the name resolves to is internal, IPv4-mapped
// IPv6 addresses included.
[[nodiscard]] std::expected<EnderecoVerificado, std::string> url_verificar(std::string_view url, const Resolvedor& resolver);

// The HTTP client's pinning entries for a checked address (base::PedidoHttp::enderecos_fixados): a name is
// connected to the addresses that were checked, never resolved again. Empty for a literal address.
[[nodiscard]] std::vector<std::string> enderecos_fixados(const EnderecoVerificado& v);

}  // namespace qel
