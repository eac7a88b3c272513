#include "lib/guarda_endereco.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace qel {

namespace {

char minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool eh_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int valor_hex(char c) { return c <= '9' ? c - '0' : (minuscula(c) - 'a' + 10); }

// One part of an IPv4 host in any of the number forms: "0x" hexadecimal, a leading zero octal, else decimal.
std::optional<std::uint64_t> parte_ipv4(std::string_view p) {
    int base = 10;
    if (p.size() >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p.remove_prefix(2);
    } else if (p.size() >= 2 && p[0] == '0') {
        base = 8;
        p.remove_prefix(1);
    }
    if (p.empty()) return 0;
    std::uint64_t v = 0;
    for (const char c : p) {
        int d = -1;
        if (base == 16 && eh_hex(c)) d = valor_hex(c);
        if (base == 10 && c >= '0' && c <= '9') d = c - '0';
        if (base == 8 && c >= '0' && c <= '7') d = c - '0';
        if (d < 0) return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull) v = 0x100000000ull;  // only "too large" matters from here on
    }
    return v;
}

std::vector<std::string_view> partes(std::string_view s) {
    std::vector<std::string_view> r;
    for (;;) {
        const auto i = s.find('.');
        r.push_back(s.substr(0, i));
        if (i == std::string_view::npos) return r;
        s.remove_prefix(i + 1);
    }
}

// Whether the host's last label is a number, which makes the whole host an IPv4 address (or an error).
bool termina_em_numero(std::string_view host) {
    auto ps = partes(host);
    if (ps.back().empty()) {
        if (ps.size() == 1) return false;
        ps.pop_back();
    }
    const auto ultima = ps.back();
    if (!ultima.empty() && std::all_of(ultima.begin(), ultima.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
    if (ultima.size() >= 2 && ultima[0] == '0' && (ultima[1] == 'x' || ultima[1] == 'X'))
        return std::all_of(ultima.begin() + 2, ultima.end(), eh_hex);
    return false;
}

std::expected<std::string, std::string> ipv4_analisar(std::string_view host) {
    auto ps = partes(host);
    if (ps.back().empty() && ps.size() > 1) ps.pop_back();
    if (ps.size() > 4) return std::unexpected(std::string("URL inválida: endereço IPv4 com partes demais"));
    std::vector<std::uint64_t> nums;
    for (const auto p : ps) {
        if (p.empty()) return std::unexpected(std::string("URL inválida: endereço IPv4 com parte vazia"));
        auto v = parte_ipv4(p);
        if (!v) return std::unexpected(std::string("URL inválida: endereço IPv4 inválido"));
        nums.push_back(*v);
    }
    for (std::size_t i = 0; i + 1 < nums.size(); ++i)
        if (nums[i] > 255) return std::unexpected(std::string("URL inválida: endereço IPv4 inválido"));
    const std::uint64_t limite = 1ull << (8 * (5 - nums.size()));
    if (nums.back() >= limite) return std::unexpected(std::string("URL inválida: endereço IPv4 inválido"));
    std::uint64_t ip = nums.back();
    for (std::size_t i = 0; i + 1 < nums.size(); ++i) ip += nums[i] << (8 * (3 - i));
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." + std::to_string((ip >> 8) & 255) + "." +
           std::to_string(ip & 255);
}

std::expected<std::string, std::string> percent_decodificar(std::string_view s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && eh_hex(s[i + 1]) && eh_hex(s[i + 2])) {
            r += static_cast<char>(valor_hex(s[i + 1]) * 16 + valor_hex(s[i + 2]));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

bool proibido_no_host(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    return std::strchr("#%/:<>?@[\\]^|", static_cast<char>(c)) != nullptr;
}

}  // namespace

std::expected<UrlWeb, std::string> url_analisar(std::string_view entrada) {
    // Leading and trailing control characters and blanks go, and so do tabs and line breaks anywhere.
    while (!entrada.empty() && static_cast<unsigned char>(entrada.front()) <= 0x20) entrada.remove_prefix(1);
    while (!entrada.empty() && static_cast<unsigned char>(entrada.back()) <= 0x20) entrada.remove_suffix(1);
    std::string s;
    for (const char c : entrada)
        if (c != '\t' && c != '\n' && c != '\r') s += c;

    const auto dois_pontos = s.find(':');
    const auto alfa = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (dois_pontos == std::string::npos || dois_pontos == 0 || !alfa(s[0]) ||
        !std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(dois_pontos),
                     [&](char c) { return alfa(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }))
        return std::unexpected(std::string("URL inválida: endereço relativo sem base"));
    UrlWeb u;
    for (std::size_t i = 0; i < dois_pontos; ++i) u.esquema += minuscula(s[i]);
    if (u.esquema != "http" && u.esquema != "https") return u;  // only the scheme matters for the others
    u.porta = u.esquema == "http" ? 80 : 443;

    std::string_view resto(s);
    resto.remove_prefix(dois_pontos + 1);
    while (!resto.empty() && (resto.front() == '/' || resto.front() == '\\')) resto.remove_prefix(1);
    std::string_view autoridade = resto.substr(0, resto.find_first_of("/\\?#"));
    if (const auto arroba = autoridade.rfind('@'); arroba != std::string_view::npos) autoridade.remove_prefix(arroba + 1);

    std::string_view host_txt, porta_txt;
    bool tem_porta = false;
    if (!autoridade.empty() && autoridade.front() == '[') {
        const auto fecha = autoridade.find(']');
        if (fecha == std::string_view::npos) return std::unexpected(std::string("URL inválida: endereço IPv6 sem ]"));
        host_txt = autoridade.substr(0, fecha + 1);
        auto depois = autoridade.substr(fecha + 1);
        if (!depois.empty()) {
            if (depois.front() != ':') return std::unexpected(std::string("URL inválida: endereço IPv6 inválido"));
            porta_txt = depois.substr(1);
            tem_porta = true;
        }
    } else {
        const auto p = autoridade.find(':');
        host_txt = autoridade.substr(0, p);
        if (p != std::string_view::npos) {
            porta_txt = autoridade.substr(p + 1);
            tem_porta = true;
        }
    }
    if (tem_porta && !porta_txt.empty()) {
        std::uint32_t porta = 0;
        for (const char c : porta_txt) {
            if (c < '0' || c > '9') return std::unexpected(std::string("URL inválida: porta inválida"));
            porta = porta * 10 + static_cast<std::uint32_t>(c - '0');
            if (porta > 65535) return std::unexpected(std::string("URL inválida: porta inválida"));
        }
        u.porta = static_cast<std::uint16_t>(porta);
    }
    if (host_txt.empty()) return std::unexpected(std::string("URL inválida: host vazio"));

    if (host_txt.front() == '[') {
        const std::string dentro(host_txt.substr(1, host_txt.size() - 2));
        in6_addr a{};
        if (inet_pton(AF_INET6, dentro.c_str(), &a) != 1) return std::unexpected(std::string("URL inválida: endereço IPv6 inválido"));
        char buf[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, &a, buf, sizeof buf);
        u.host = "[" + std::string(buf) + "]";
        return u;
    }
    auto host = percent_decodificar(host_txt);
    if (!host) return std::unexpected(host.error());
    for (char& c : *host) {
        if (proibido_no_host(static_cast<unsigned char>(c))) return std::unexpected(std::string("URL inválida: host inválido"));
        c = minuscula(c);
    }
    if (termina_em_numero(*host)) {
        auto ip = ipv4_analisar(*host);
        if (!ip) return std::unexpected(ip.error());
        u.host = *ip;
    } else {
        u.host = std::move(*host);
    }
    return u;
}

bool ip_interno(std::string_view texto, bool mapeados) {
    std::string ip(texto);
    while (!ip.empty() && (ip.front() == '[' || ip.front() == ']')) ip.erase(ip.begin());
    while (!ip.empty() && (ip.back() == '[' || ip.back() == ']')) ip.pop_back();
    in_addr v4{};
    if (inet_pton(AF_INET, ip.c_str(), &v4) == 1) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v4.s_addr);
        return b[0] == 10 || b[0] == 127 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168) ||
               (b[0] == 169 && b[1] == 254) || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, ip.c_str(), &v6) != 1) return false;
    const unsigned char* b = v6.s6_addr;
    const bool zeros15 = std::all_of(b, b + 15, [](unsigned char c) { return c == 0; });
    if (zeros15 && (b[15] == 0 || b[15] == 1)) return true;
    if ((b[0] & 0xFE) == 0xFC) return true;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;
    if (mapeados && std::all_of(b, b + 10, [](unsigned char c) { return c == 0; }) && b[10] == 0xFF && b[11] == 0xFF) {
        char buf[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, b + 12, buf, sizeof buf);
        return ip_interno(buf, false);
    }
    return false;
}

std::expected<void, std::string> url_rejeitar_interno(std::string_view url) {
    auto u = url_analisar(url);
    if (!u) return std::unexpected(u.error());
    if (u->esquema != "http" && u->esquema != "https") return std::unexpected(std::string(kErroEsquema));
    const std::string& h = u->host;
    if (h == "localhost" || h.ends_with(".local") || h.ends_with(".localhost")) return std::unexpected(std::string(kErroInterno));
    if (ip_interno(h, false)) return std::unexpected(std::string(kErroInterno));
    return {};
}

Resolvedor resolvedor_sistema() {
    return [](std::string_view host) -> std::expected<std::vector<std::string>, std::string> {
        addrinfo dicas{};
        dicas.ai_family = AF_UNSPEC;
        dicas.ai_socktype = SOCK_STREAM;
        addrinfo* lista = nullptr;
        const std::string nome(host);
        if (const int r = getaddrinfo(nome.c_str(), nullptr, &dicas, &lista); r != 0) return std::unexpected(std::string(gai_strerror(r)));
        std::vector<std::string> enderecos;
        for (auto* a = lista; a; a = a->ai_next) {
            char buf[INET6_ADDRSTRLEN] = {};
            if (a->ai_family == AF_INET)
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, buf, sizeof buf);
            else if (a->ai_family == AF_INET6)
                inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, buf, sizeof buf);
            else
                continue;
            if (std::find(enderecos.begin(), enderecos.end(), buf) == enderecos.end()) enderecos.emplace_back(buf);
        }
        freeaddrinfo(lista);
        return enderecos;
    };
}

std::expected<EnderecoVerificado, std::string> url_verificar(std::string_view url, const Resolvedor& resolver) {
    if (auto r = url_rejeitar_interno(url); !r) return std::unexpected(r.error());
    auto u = url_analisar(url);
    EnderecoVerificado v{*u, {}};
    std::string nome = u->host;
    if (nome.starts_with('[')) nome = nome.substr(1, nome.size() - 2);
    // A literal address is its own resolution; a mapped IPv4 address is judged by what it maps.
    in6_addr a6{};
    in_addr a4{};
    if (inet_pton(AF_INET, nome.c_str(), &a4) == 1 || inet_pton(AF_INET6, nome.c_str(), &a6) == 1) {
        v.enderecos.push_back(nome);
    } else {
        auto r = resolver(nome);
        if (!r) return std::unexpected("não consegui resolver " + nome + ": " + r.error());
        v.enderecos = std::move(*r);
        if (v.enderecos.empty()) return std::unexpected("não consegui resolver " + nome);
    }
    for (const auto& e : v.enderecos)
        if (ip_interno(e, true)) return std::unexpected(std::string(kErroInterno));
    return v;
}

}  // namespace qel
