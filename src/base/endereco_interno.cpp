/*
 * Decides whether an address belongs to a network that outside fetches must not reach, and turns
 * socket addresses into text. Text and socket addresses are reduced to one of two tests:
 * ipv4_interno compares a host-order number with a fixed list of prefixes, and ipv6_interno checks
 * its own ranges, then unwraps an embedded IPv4 address and hands it to ipv4_interno. A null
 * pointer, a foreign family or an exception while parsing counts as internal, while text that is
 * not an IP address does not.
 */
#include "base/endereco_interno.hpp"
#include "base/texto.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace base {

namespace {

bool na_rede(std::uint32_t a, std::uint32_t rede, int bits) {
    // Shifting a 32-bit value by 32 is undefined, so a zero-bit prefix gets its mask separately.
    const std::uint32_t mascara = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mascara) == rede;
}

std::uint32_t ipv4_de(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

bool zeros(const std::uint8_t* b, std::size_t n) {
    return std::all_of(b, b + n, [](std::uint8_t c) { return c == 0; });
}

}  // namespace

bool ipv4_interno(std::uint32_t a) noexcept {
    return na_rede(a, 0x00000000, 8) || na_rede(a, 0x0A000000, 8) || na_rede(a, 0x64400000, 10) || na_rede(a, 0x7F000000, 8) ||
           na_rede(a, 0xA9FE0000, 16) || na_rede(a, 0xAC100000, 12) || na_rede(a, 0xC0000000, 24) || na_rede(a, 0xC0A80000, 16) ||
           na_rede(a, 0xC6120000, 15) || na_rede(a, 0xE0000000, 4) || na_rede(a, 0xF0000000, 4);
}

bool ipv6_interno(std::span<const std::uint8_t, 16> e) noexcept {
    const std::uint8_t* b = e.data();
    if (zeros(b, 15) && (b[15] == 0 || b[15] == 1)) return true;  // :: and ::1
    if ((b[0] & 0xFE) == 0xFC) return true;                       // fc00::/7
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;       // fe80::/10
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;       // fec0::/10
    if (b[0] == 0xFF) return true;                                // ff00::/8
    static constexpr std::uint8_t kDescarte[8] = {0x01, 0x00, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, kDescarte, 8) == 0) return true;  // 100::/64
    static constexpr std::uint8_t kTraducaoLocal[6] = {0x00, 0x64, 0xFF, 0x9B, 0x00, 0x01};
    if (std::memcmp(b, kTraducaoLocal, 6) == 0) return true;  // 64:ff9b:1::/48
    // Forms that carry an IPv4 address reach it: judge that address.
    static constexpr std::uint8_t kMapeado[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static constexpr std::uint8_t kTraduzido[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
    static constexpr std::uint8_t kTraducao[12] = {0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
    // All four prefixes are 96 bits long, so the IPv4 address is the last four bytes, and its
    // verdict is final.
    if (std::memcmp(b, kMapeado, 12) == 0 || zeros(b, 12) || std::memcmp(b, kTraduzido, 12) == 0 ||
        std::memcmp(b, kTraducao, 12) == 0)
        return ipv4_interno(ipv4_de(b + 12));
    if (b[0] == 0x20 && b[1] == 0x02) return ipv4_interno(ipv4_de(b + 2));  // 6to4: 2002:AABB:CCDD::/48
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0 && b[3] == 0) {           // Teredo: client inverted in the tail
        const std::uint8_t cliente[4] = {static_cast<std::uint8_t>(~b[12]), static_cast<std::uint8_t>(~b[13]),
                                         static_cast<std::uint8_t>(~b[14]), static_cast<std::uint8_t>(~b[15])};
        // Bytes 4 to 7 hold the Teredo server; either address being internal is enough.
        return ipv4_interno(ipv4_de(cliente)) || ipv4_interno(ipv4_de(b + 4));
    }
    return false;
}

bool ip_interno(std::string_view texto) noexcept {
    try {
        std::string ip(texto);
        if (ip.size() >= 2 && ip.front() == '[' && ip.back() == ']') ip = ip.substr(1, ip.size() - 2);
        // inet_pton does not take a zone, so "fe80::1%eth0" is cut to "fe80::1" before parsing.
        if (const auto zona = ip.find('%'); zona != std::string::npos) ip.resize(zona);
        in_addr v4{};
        if (inet_pton(AF_INET, ip.c_str(), &v4) == 1) return ipv4_interno(ntohl(v4.s_addr));
        in6_addr v6{};
        if (inet_pton(AF_INET6, ip.c_str(), &v6) == 1) return ipv6_interno(std::span<const std::uint8_t, 16>(v6.s6_addr, 16));
        return false;
    } catch (...) {
        // The string copy can throw inside this noexcept function; an address left unjudged is
        // reported as internal.
        return true;
    }
}

bool sockaddr_interno(const sockaddr* sa) noexcept {
    if (sa == nullptr) return true;
    if (sa->sa_family == AF_INET) return ipv4_interno(ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr));
    if (sa->sa_family == AF_INET6)
        return ipv6_interno(std::span<const std::uint8_t, 16>(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr, 16));
    return true;
}

bool nome_interno(std::string_view host) noexcept {
    if (host.ends_with('.')) host.remove_suffix(1);
    const std::string h = texto::minusculas_ascii(host);
    // The suffixes include their dot, so "meulocalhost" does not match.
    return h == "localhost" || h.ends_with(".localhost") || h.ends_with(".local");
}

namespace {

// The text of the address and its port (host order); false for a family that is not the web.
bool ip_e_porta(const sockaddr* e, std::string& ip, int& porta) {
    char texto[INET6_ADDRSTRLEN] = {};
    if (e->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(e);
        if (!inet_ntop(AF_INET, &v4->sin_addr, texto, sizeof texto)) return false;
        porta = ntohs(v4->sin_port);
    } else if (e->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(e);
        if (!inet_ntop(AF_INET6, &v6->sin6_addr, texto, sizeof texto)) return false;
        porta = ntohs(v6->sin6_port);
    } else {
        return false;
    }
    ip = texto;
    return true;
}

}  // namespace

// Unlike sockaddr_interno, this reads the family at once, so endereco must not be null.
std::string sockaddr_ip(const sockaddr* endereco) {
    std::string ip;
    int porta = 0;
    return ip_e_porta(endereco, ip, porta) ? ip : std::string();
}

// IPv6 gets no brackets: ::1 with port 443 becomes "::1:443". The HTTP test hook compares against
// exactly this text.
std::string sockaddr_texto(const sockaddr* endereco) {
    std::string ip;
    int porta = 0;
    return ip_e_porta(endereco, ip, porta) ? ip + ":" + std::to_string(porta) : std::string();
}

}  // namespace base
