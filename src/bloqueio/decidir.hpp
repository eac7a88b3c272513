#pragma once
// Whether a request of a site tab is blocked: the host of its address, the same-site rule against the page the
// tab shows, and the walk up the host's parent domains. Standard library only: the web-process extension, which
// makes the decision for every request, compiles this file too, over the mapped set (conjunto_mapeado.hpp);
// the application makes it over a hash set.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qel::bloqueio {

// The host of an address: what follows the first "://" up to "#", "/" or "?", after the last "@", cut at the
// first ":" unless it starts with "[", lower-cased (ASCII). None without "://" or when nothing is left.
[[nodiscard]] std::optional<std::string> bloqueio_host_da_url(std::string_view url);

// The site of a host, as its last labels: three when it has more than two and ends in a two-letter label after
// one of at most three (a country domain with a short second level, "example.com.br"), else two (or the one).
[[nodiscard]] std::string_view bloqueio_site(std::string_view host);
[[nodiscard]] bool bloqueio_mesmo_site(std::string_view host_a, std::string_view host_b);

// The decision, with `contem(domain)` telling whether a domain is listed. A host is looked up whole, then without
// its first label while what remains still holds a ".", so a one-label name matches only itself.
template <typename Contem>
[[nodiscard]] bool bloqueio_bloqueado(std::string_view url, std::string_view host_da_pagina, Contem&& contem) {
    const auto host = bloqueio_host_da_url(url);
    if (!host) return false;
    if (!host_da_pagina.empty() && bloqueio_mesmo_site(*host, host_da_pagina)) return false;
    std::string_view h = *host;
    for (;;) {
        if (contem(h)) return true;
        const auto ponto = h.find('.');
        if (ponto == std::string_view::npos) return false;
        h.remove_prefix(ponto + 1);
        if (h.find('.') == std::string_view::npos) return false;
    }
}

}  // namespace qel::bloqueio
