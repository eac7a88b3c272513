/*
 * Finds the uid that owns the other end of an accepted TCP connection by searching the text of the
 * kernel's socket tables. The connection's two addresses are put in the table's hex form, the
 * peer's first, and compared with the second and third columns of each row. The IPv4 table is
 * tried before the IPv6 one, and a table that cannot be opened simply yields no row. Nothing is
 * cached: each lookup reads the tables afresh.
 */
#include "login_google/dono.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>

namespace qel::login_google {

namespace {

// The kernel prints each 32-bit word of an address as it lies in memory, read as a host-order number.
std::string palavra(std::uint32_t endereco_rede) {
    char b[9];
    std::snprintf(b, sizeof b, "%08X", static_cast<unsigned>(endereco_rede));
    return b;
}

std::string porta_hex(std::uint16_t porta) {
    char b[5];
    std::snprintf(b, sizeof b, "%04X", static_cast<unsigned>(porta));
    return b;
}

// Cuts the next blank-separated field off the front of linha. Once the line is used up it keeps
// returning empty views, so a caller may ask for more fields than a row has.
std::string_view proximo_campo(std::string_view& linha) {
    const auto inicio = linha.find_first_not_of(" \t");
    if (inicio == std::string_view::npos) {
        linha = {};
        return {};
    }
    linha.remove_prefix(inicio);
    const auto fim = linha.find_first_of(" \t");
    const std::string_view campo = linha.substr(0, fim);
    linha = fim == std::string_view::npos ? std::string_view() : linha.substr(fim);
    return campo;
}

bool mesmo_texto_hex(std::string_view a, std::string_view b) {
    // An IPv4 key has 13 characters and an IPv6 one 37, so the two forms never match each other.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'f') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'f') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

std::string ler_tabela_do_nucleo(const char* caminho) {
    std::ifstream in(caminho);
    // Read to the end of the stream, not by size, since files under /proc report a size of zero. A
    // failed open gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string login_endereco_tabela_v4(std::uint32_t endereco_rede, std::uint16_t porta) {
    return palavra(endereco_rede) + ":" + porta_hex(porta);
}

std::string login_endereco_tabela_v6(std::uint32_t endereco_rede, std::uint16_t porta) {
    // ::ffff:a.b.c.d: two zero words, then 0000FFFF in network order, then the IPv4 address.
    return palavra(0) + palavra(0) + palavra(htonl(0xFFFFu)) + palavra(endereco_rede) + ":" + porta_hex(porta);
}

std::optional<std::uint32_t> login_dono_na_tabela(std::string_view tabela, std::string_view local, std::string_view remoto) {
    // Lines: "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...".
    bool cabeca = true;
    while (!tabela.empty()) {
        const auto fim = tabela.find('\n');
        std::string_view linha = tabela.substr(0, fim);
        tabela = fim == std::string_view::npos ? std::string_view() : tabela.substr(fim + 1);
        if (std::exchange(cabeca, false)) continue;
        // Eight fields reach just as far as the uid, at index 7; the rest of the row is left
        // unsplit.
        std::string_view campos[8];
        for (auto& c : campos) c = proximo_campo(linha);
        if (!mesmo_texto_hex(campos[1], local) || !mesmo_texto_hex(campos[2], remoto)) continue;
        std::uint32_t uid = 0;
        const auto [p, ec] = std::from_chars(campos[7].data(), campos[7].data() + campos[7].size(), uid);
        // The whole field must be a number: "10x", or a value past 32 bits, gives no owner rather
        // than a partial one.
        if (campos[7].empty() || ec != std::errc() || p != campos[7].data() + campos[7].size()) return std::nullopt;
        return uid;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> login_dono_da_conexao(int conexao) {
    sockaddr_in nosso{}, dele{};
    socklen_t n = sizeof nosso;
    if (::getsockname(conexao, reinterpret_cast<sockaddr*>(&nosso), &n) != 0 || nosso.sin_family != AF_INET) return std::nullopt;
    // getsockname wrote the length it used into n, so the full size is set again before the next
    // call.
    n = sizeof dele;
    if (::getpeername(conexao, reinterpret_cast<sockaddr*>(&dele), &n) != 0 || dele.sin_family != AF_INET) return std::nullopt;
    // The peer's socket has the peer's address as its local one; an IPv6 socket that reached 127.0.0.1 is listed
    // with IPv4-mapped addresses in the IPv6 table.
    const std::uint16_t porta_nossa = ntohs(nosso.sin_port), porta_dele = ntohs(dele.sin_port);
    if (auto uid = login_dono_na_tabela(ler_tabela_do_nucleo("/proc/net/tcp"),
                                        login_endereco_tabela_v4(dele.sin_addr.s_addr, porta_dele),
                                        login_endereco_tabela_v4(nosso.sin_addr.s_addr, porta_nossa)))
        return uid;
    return login_dono_na_tabela(ler_tabela_do_nucleo("/proc/net/tcp6"),
                                login_endereco_tabela_v6(dele.sin_addr.s_addr, porta_dele),
                                login_endereco_tabela_v6(nosso.sin_addr.s_addr, porta_nossa));
}

}  // namespace qel::login_google
