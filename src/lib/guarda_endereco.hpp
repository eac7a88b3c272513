#pragma once
// The internal-address guard: before the back end fetches an address a page handed it, only plain web
// addresses pass, and an address whose host is this machine or a private or link-local network is refused with
// "endereço interno". The text check looks at the address only; the fetch then resolves the name through
// `url_verificar`, which refuses a name that resolves to an internal address and answers the checked addresses
// to connect to. A fetch that follows redirects checks every hop the same way.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

inline constexpr std::string_view kErroInterno = "endereço interno";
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

// True for the loopback, private, link-local and unspecified addresses named by the guard. With `mapeados`, an
// IPv4-mapped IPv6 address is judged by its IPv4 address.
[[nodiscard]] bool ip_interno(std::string_view ip, bool mapeados);

// The text check: nothing, or the error text for the page.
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

}  // namespace qel
