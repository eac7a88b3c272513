/*
 * Text rules for comparing hosts: one function cuts the host out of an address, another reduces a
 * host to its site, and two hosts are the same site when those reductions are equal. The site is a
 * view into the host passed in, so that text must outlive it.
 */
#include "bloqueio/decidir.hpp"

#include <algorithm>

namespace qel::bloqueio {

std::optional<std::string> bloqueio_host_da_url(std::string_view url) {
    const auto esquema = url.find("://");
    if (esquema == std::string_view::npos) return std::nullopt;
    std::string_view resto = url.substr(esquema + 3);
    resto = resto.substr(0, resto.find_first_of("#/?"));
    if (const auto arroba = resto.rfind('@'); arroba != std::string_view::npos) resto.remove_prefix(arroba + 1);
    if (!resto.starts_with('[')) resto = resto.substr(0, resto.find(':'));
    if (resto.empty()) return std::nullopt;
    std::string host(resto);
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return host;
}

std::string_view bloqueio_site(std::string_view host) {
    // Label starts from the right: inicio[k] is where the (k+1)-th label from the end begins.
    std::size_t inicio[4] = {0, 0, 0, 0};
    std::size_t achados = 0;
    std::size_t fim = host.size();
    while (achados < 4) {
        // With an empty host or a leading dot fim is 0, and fim - 1 would wrap round and search
        // the whole host again.
        const auto ponto = fim == 0 ? std::string_view::npos : host.rfind('.', fim - 1);
        inicio[achados++] = ponto == std::string_view::npos ? 0 : ponto + 1;
        if (ponto == std::string_view::npos) break;
        fim = ponto;
    }
    const bool mais_de_dois = achados > 2;  // a third label exists
    if (mais_de_dois) {
        const std::size_t ultimo = host.size() - inicio[0];
        const std::size_t penultimo = (inicio[0] - 1) - inicio[1];
        if (ultimo == 2 && penultimo <= 3) return host.substr(inicio[2]);
    }
    return host.substr(inicio[std::min<std::size_t>(achados, 2) - 1]);
}

bool bloqueio_mesmo_site(std::string_view a, std::string_view b) { return bloqueio_site(a) == bloqueio_site(b); }

}  // namespace qel::bloqueio
