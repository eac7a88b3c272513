/*
 * Parses an address, refuses it when its host counts as internal, and resolves the rest into the
 * list of addresses a fetch may connect to. url_verificar first runs url_rejeitar_interno, which
 * reads the text with url_analisar and with libcurl's parser and needs both to agree; it then
 * takes a literal address as it stands or passes the name to the given resolver, and checks each
 * result. enderecos_fixados turns that outcome into the HTTP client's pinning entry. No state is
 * kept between calls, and failures travel as the error text of std::expected.
 */
#include "lib/guarda_endereco.hpp"
#include "base/texto.hpp"

#include "base/url_curl.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace qel {

namespace {

bool eh_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character eh_hex accepts; 'F' is lower-cased first and gives 5 + 10 = 15.
int valor_hex(char c) { return c <= '9' ? c - '0' : (base::texto::minuscula_ascii(c) - 'a' + 10); }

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
    // A bare "0x" counts as zero; an empty part does too, but ipv4_analisar refuses those before
    // calling.
    if (p.empty()) return 0;
    std::uint64_t v = 0;
    for (const char c : p) {
        int d = -1;
        if (base == 16 && eh_hex(c)) d = valor_hex(c);
        if (base == 10 && c >= '0' && c <= '9') d = c - '0';
        if (base == 8 && c >= '0' && c <= '7') d = c - '0';
        if (d < 0) return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        // Clamping at each digit keeps the product far below 64 bits, so a very long run of digits
        // cannot wrap round to a small number.
        if (v > 0xFFFFFFFFull) v = 0x100000000ull;  // only "too large" matters from here on
    }
    return v;
}

// Splits at each dot and keeps empty parts: "a.b." gives "a", "b" and "". The result holds at
// least one part, so callers may use back() unchecked.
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
    // One trailing dot is ignored, so "127.0.0.1." is still taken as an IPv4 address; a host that
    // is wholly empty is not a number.
    if (ps.back().empty()) {
        if (ps.size() == 1) return false;
        ps.pop_back();
    }
    const auto ultima = ps.back();
    // Digits alone are enough, even where they are not valid octal: "08" must reach ipv4_analisar
    // and fail there, not pass as a name.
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
    // One part may use 32 bits, two leave 24 for the last, three leave 16 and four leave 8. The
    // check on the part count above keeps the shift from going below 8.
    const std::uint64_t limite = 1ull << (8 * (5 - nums.size()));
    if (nums.back() >= limite) return std::unexpected(std::string("URL inválida: endereço IPv4 inválido"));
    std::uint64_t ip = nums.back();
    for (std::size_t i = 0; i + 1 < nums.size(); ++i) ip += nums[i] << (8 * (3 - i));
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." + std::to_string((ip >> 8) & 255) + "." +
           std::to_string(ip & 255);
}

// Decodes once only: "%31" becomes "1", while "%2531" becomes "%31", whose percent sign the host
// check then refuses. A malformed escape is copied as it is and refused the same way.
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

// Judged after decoding, so an escaped delimiter such as "%2F" is caught too. Zero is handled by
// the first test, which matters because strchr would match it against the string's terminator.
bool proibido_no_host(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    return std::strchr("#%/:<>?@[\\]^|", static_cast<char>(c)) != nullptr;
}

// Leading and trailing control characters and blanks go, and so do tabs and line breaks anywhere, as a web
// URL parser does before it reads an address.
std::string limpar(std::string_view entrada) {
    while (!entrada.empty() && static_cast<unsigned char>(entrada.front()) <= 0x20) entrada.remove_prefix(1);
    while (!entrada.empty() && static_cast<unsigned char>(entrada.back()) <= 0x20) entrada.remove_suffix(1);
    // Copied a stretch at a time: a page can set addresses of hundreds of KB, read at each change.
    // (find_first_of would call memchr once per character.)
    const auto quebra = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    std::string s;
    s.reserve(entrada.size());
    std::size_t i = 0;
    while (i < entrada.size()) {
        const std::size_t inicio = i;
        while (i < entrada.size() && !quebra(entrada[i])) ++i;
        s.append(entrada, inicio, i - inicio);
        // Steps over the break; after the last stretch this leaves i one past the size, which also
        // ends the loop.
        ++i;
    }
    return s;
}

}  // namespace

std::expected<UrlWeb, std::string> url_analisar(std::string_view entrada) {
    const std::string s = limpar(entrada);

    const auto dois_pontos = s.find(':');
    const auto alfa = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A scheme must start with a letter and hold only letters, digits, '+', '-' and '.' up to the
    // first colon.
    if (dois_pontos == std::string::npos || dois_pontos == 0 || !alfa(s[0]) ||
        !std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(dois_pontos),
                     [&](char c) { return alfa(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }))
        return std::unexpected(std::string("URL inválida: endereço relativo sem base"));
    UrlWeb u;
    for (std::size_t i = 0; i < dois_pontos; ++i) u.esquema += base::texto::minuscula_ascii(s[i]);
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
        // Outside brackets the first colon ends the host; a second one falls into the port and
        // fails as a non-digit.
        const auto p = autoridade.find(':');
        host_txt = autoridade.substr(0, p);
        if (p != std::string_view::npos) {
            porta_txt = autoridade.substr(p + 1);
            tem_porta = true;
        }
    }
    // A colon with nothing after it keeps the scheme's default port.
    if (tem_porta && !porta_txt.empty()) {
        std::uint32_t porta = 0;
        for (const char c : porta_txt) {
            if (c < '0' || c > '9') return std::unexpected(std::string("URL inválida: porta inválida"));
            porta = porta * 10 + static_cast<std::uint32_t>(c - '0');
            // Tested at each digit, so the value never exceeds 65535 * 10 + 9 and cannot overflow
            // 32 bits; leading zeros are accepted.
            if (porta > 65535) return std::unexpected(std::string("URL inválida: porta inválida"));
        }
        u.porta = static_cast<std::uint16_t>(porta);
    }
    if (host_txt.empty()) return std::unexpected(std::string("URL inválida: host vazio"));

    // Only the bracket branch above gives a host starting with '[', and it ends with ']', so the
    // size is at least 2. Reading and writing the address back gives one spelling:
    // "[0:0:0:0:0:0:0:1]" becomes "[::1]".
    if (host_txt.front() == '[') {
        const std::string dentro(host_txt.substr(1, host_txt.size() - 2));
        in6_addr a{};
        if (inet_pton(AF_INET6, dentro.c_str(), &a) != 1)
            return std::unexpected(std::string("URL inválida: endereço IPv6 inválido"));
        char buf[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, &a, buf, sizeof buf);
        u.host = "[" + std::string(buf) + "]";
        return u;
    }
    auto host = percent_decodificar(host_txt);
    if (!host) return std::unexpected(host.error());
    for (char& c : *host) {
        if (proibido_no_host(static_cast<unsigned char>(c))) return std::unexpected(std::string("URL inválida: host inválido"));
        c = base::texto::minuscula_ascii(c);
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

namespace {

// Takes the host as a name and as an address, since either form can be internal.
bool host_interno(std::string_view host) { return base::nome_interno(host) || base::ip_interno(host); }

// IPv6 hosts compared in one written form.
std::string forma_canonica(const std::string& host) {
    if (host.size() < 2 || host.front() != '[' || host.back() != ']') return host;
    std::string dentro = host.substr(1, host.size() - 2);
    // A zone such as "%eth0" is cut, as inet_pton does not read it; text that still fails to parse
    // is compared as written.
    if (const auto zona = dentro.find('%'); zona != std::string::npos) dentro.resize(zona);
    in6_addr a{};
    if (inet_pton(AF_INET6, dentro.c_str(), &a) != 1) return host;
    char buf[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, &a, buf, sizeof buf);
    return "[" + std::string(buf) + "]";
}

}  // namespace

std::expected<void, std::string> url_rejeitar_interno(std::string_view url) {
    auto u = url_analisar(url);
    if (!u) return std::unexpected(u.error());
    if (u->esquema != "http" && u->esquema != "https") return std::unexpected(std::string(kErroEsquema));
    if (host_interno(u->host)) return std::unexpected(std::string(kErroInterno));
    // The fetch reads the address with libcurl's parser, which splits some texts elsewhere (a backslash in the
    // authority, for one): judge its host too, and refuse a text the two read differently.
    auto c = base::url_curl(limpar(url));
    if (!c) return std::unexpected(c.error());
    // Tested before the comparison, so an internal host in either reading gives the
    // internal-address error rather than the mismatch one.
    if (host_interno(c->host)) return std::unexpected(std::string(kErroInterno));
    // The port is compared as well as the host, because enderecos_fixados builds its entry from
    // this parser's port.
    if (c->esquema != u->esquema || forma_canonica(c->host) != forma_canonica(u->host) || c->porta != u->porta)
        return std::unexpected(std::string("URL inválida: o endereço aponta para hosts diferentes conforme quem o lê"));
    return {};
}

Resolvedor resolvedor_sistema() {
    return [](std::string_view host) -> std::expected<std::vector<std::string>, std::string> {
        addrinfo dicas{};
        dicas.ai_family = AF_UNSPEC;
        // Without a socket type getaddrinfo may list the same address once for each type.
        dicas.ai_socktype = SOCK_STREAM;
        addrinfo* lista = nullptr;
        // getaddrinfo needs a terminated string, which a string_view does not promise.
        const std::string nome(host);
        if (const int r = getaddrinfo(nome.c_str(), nullptr, &dicas, &lista); r != 0)
            return std::unexpected(std::string(gai_strerror(r)));
        std::vector<std::string> enderecos;
        for (auto* a = lista; a; a = a->ai_next) {
            char buf[INET6_ADDRSTRLEN] = {};
            if (a->ai_family == AF_INET)
                inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, buf, sizeof buf);
            else if (a->ai_family == AF_INET6)
                inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr, buf, sizeof buf);
            else
                continue;
            // Drops repeats while keeping the resolver's order.
            if (std::find(enderecos.begin(), enderecos.end(), buf) == enderecos.end()) enderecos.emplace_back(buf);
        }
        freeaddrinfo(lista);
        return enderecos;
    };
}

std::expected<EnderecoVerificado, std::string> url_verificar(std::string_view url, const Resolvedor& resolver) {
    if (auto r = url_rejeitar_interno(url); !r) return std::unexpected(r.error());
    // The same text was parsed without error inside the check above, so the result is used without
    // testing it again.
    auto u = url_analisar(url);
    EnderecoVerificado v{*u, {}};
    std::string nome = u->host;
    // inet_pton and the internal-address check take IPv6 without brackets; `v.url.host` keeps
    // them.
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
    // One internal address refuses the whole name, even when the others are public, since the
    // client could connect to any in the list.
    for (const auto& e : v.enderecos)
        if (base::ip_interno(e)) return std::unexpected(std::string(kErroInterno));
    return v;
}

// Builds a single libcurl resolve entry, "name:port:addresses". A name on port 443 with one IPv4
// address a and one IPv6 address b gives "name:443:a,[b]". With no addresses there is nothing to
// pin and the list is empty.
std::vector<std::string> enderecos_fixados(const EnderecoVerificado& v) {
    const std::string& host = v.url.host;
    in_addr a4{};
    if (host.starts_with('[') || inet_pton(AF_INET, host.c_str(), &a4) == 1 || v.enderecos.empty()) return {};
    std::string entrada = host + ":" + std::to_string(v.url.porta) + ":";
    for (std::size_t i = 0; i < v.enderecos.size(); ++i) {
        if (i > 0) entrada += ',';
        const std::string& e = v.enderecos[i];
        // Brackets keep the colons of an IPv6 address apart from those that separate the entry's
        // fields.
        entrada += e.find(':') != std::string::npos ? "[" + e + "]" : e;
    }
    return {entrada};
}

}  // namespace qel
