#pragma once
// A URL as the HTTP client will read it: libcurl's own URL parser, so a check made on these parts judges the
// host the transfer will really connect to.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct UrlCurl {
    std::string esquema;      // lower case
    std::string host;         // lower case; IPv4 in dotted decimal, IPv6 in brackets without a zone
    std::uint16_t porta = 0;  // the scheme's default when none is written
};

// The parts, or "URL inválida: o cliente HTTP não lê este endereço" when libcurl refuses the text.
[[nodiscard]] std::expected<UrlCurl, std::string> url_curl(std::string_view texto) noexcept;

}  // namespace base

namespace base {

// A web address as a crawler keeps and compares it: `referencia` resolved against `base` (empty: `referencia`
// must be absolute) by libcurl's parser; only http and https; scheme and host lower-cased, the scheme's default
// port, the fragment and any user name or password dropped; spaces and other bytes a URL cannot hold
// percent-encoded.
struct UrlResolvida {
    std::string texto;  // the whole address
    UrlCurl partes;
    std::string caminho;  // path and query ("/a/b?c"), never empty
};
[[nodiscard]] std::optional<UrlResolvida> url_resolver(std::string_view base, std::string_view referencia) noexcept;

}  // namespace base
