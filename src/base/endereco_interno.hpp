#pragma once
// The one internal-address policy: which addresses a fetch of an outside address (a site, a page's URL, a
// server's redirect) may never reach. The address guard judges hosts written in a URL and the names it resolves;
// the HTTP client judges every address it is about to connect to, redirects included. Both use this list and
// refuse with the one text kErroInterno.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct sockaddr;

namespace base {

inline constexpr std::string_view kErroInterno = "endereço interno";

// IPv4 (host byte order): this network 0/8, private 10/8, shared 100.64/10, loopback 127/8, link-local
// 169.254/16, private 172.16/12, protocol assignments 192.0.0/24, private 192.168/16, benchmarking 198.18/15,
// multicast 224/4 and reserved 240/4 (broadcast included).
[[nodiscard]] bool ipv4_interno(std::uint32_t endereco) noexcept;

// IPv6 (16 bytes, network order): unspecified and loopback, unique-local fc00::/7, link-local fe80::/10, the
// old site-local fec0::/10, multicast ff00::/8, the discard block 100::/64 and the local-use translation block
// 64:ff9b:1::/48; and every form that carries an IPv4 address is judged by that address: mapped ::ffff:0:0/96,
// compatible ::/96, translated ::ffff:0:0:0/96, the well-known translation prefix 64:ff9b::/96, 6to4 2002::/16
// and Teredo 2001::/32 (its client address, stored inverted).
[[nodiscard]] bool ipv6_interno(std::span<const std::uint8_t, 16> endereco) noexcept;

// An address as text, IPv4 dotted or IPv6 with or without brackets (a zone "%eth0" is ignored). False for
// anything that is not an IP address.
[[nodiscard]] bool ip_interno(std::string_view texto) noexcept;

// A socket address about to be connected to; any family other than IPv4 and IPv6 is not the web and counts
// as internal.
[[nodiscard]] bool sockaddr_interno(const sockaddr* endereco) noexcept;

// The address of an IPv4 or IPv6 socket address as text (IPv6 without brackets), and with ":" and its port;
// empty for any other family.
[[nodiscard]] std::string sockaddr_ip(const sockaddr* endereco);
[[nodiscard]] std::string sockaddr_texto(const sockaddr* endereco);

// Host names that mean this machine or its local network whatever they resolve to: "localhost", "*.localhost"
// and "*.local", in any case, with or without the final dot.
[[nodiscard]] bool nome_interno(std::string_view host) noexcept;

}  // namespace base
