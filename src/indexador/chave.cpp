/*
 * Reduces an address to the key that stands for its page, so that variants of one link meet.
 */
#include "indexador/paginas.hpp"

#include "base/texto.hpp"

namespace qel::indexador {

namespace {

// Tracking parameters tell where a visitor came from, never what the page is: they would split one page into many.
bool parametro_de_rastreio(std::string_view parametro) {
    // A parameter without '=' is compared whole.
    const std::string nome = base::texto::minusculas_ascii(parametro.substr(0, parametro.find('=')));
    return nome.starts_with("utm_") || nome == "gclid" || nome == "fbclid";
}

}  // namespace

std::string indexador_normalizar_url(std::string_view url) {
    // The fragment goes first, so a '?' inside it is not taken for the start of a query.
    url = url.substr(0, url.find('#'));
    const std::size_t interrogacao = url.find('?');
    std::string base(url.substr(0, interrogacao));
    if (const std::size_t www = base.find("://www."); www != std::string::npos) base.erase(www + 3, 4);
    while (base.ends_with('/')) base.pop_back();
    if (interrogacao == std::string_view::npos) return base;

    const std::string_view consulta = url.substr(interrogacao + 1);
    std::string mantidos;
    std::size_t inicio = 0;
    while (true) {
        const std::size_t fim = consulta.find('&', inicio);
        const std::string_view parametro = consulta.substr(inicio, fim == std::string_view::npos ? std::string_view::npos : fim - inicio);
        if (!parametro.empty() && !parametro_de_rastreio(parametro)) {
            if (!mantidos.empty()) mantidos += '&';
            mantidos += parametro;
        }
        if (fim == std::string_view::npos) break;
        inicio = fim + 1;
    }
    // When every parameter was dropped, no bare '?' is left behind.
    if (mantidos.empty()) return base;
    return base + "?" + mantidos;
}

}  // namespace qel::indexador
