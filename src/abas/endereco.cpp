/*
 * Decides from the scheme whether a tab may open an address. esquema_de reads only up to the first
 * colon, and aba_endereco_verificar picks the rule by its result; neither keeps state.
 */
#include "abas/endereco.hpp"

#include "lib/guarda_endereco.hpp"

namespace qel::abas {

std::string esquema_de(std::string_view url) {
    std::string esquema;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        const bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == ':') return i > 0 ? esquema : std::string();
        // Digits and "+-." count only after the first character, so "1a:" has no scheme.
        if (!(letra || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))) return {};
        esquema += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return {};
}

std::expected<void, std::string> aba_endereco_verificar(std::string_view url) {
    const std::string esquema = esquema_de(url);
    if (esquema == "http" || esquema == "https") {
        auto u = url_analisar(url);
        if (!u) return std::unexpected(u.error());
        if (u->host.empty()) return std::unexpected(std::string("URL inválida: endereço sem host"));
        return {};
    }
    if (esquema.empty()) {
        auto u = url_analisar(url);  // the parser's own text for a relative or broken address
        return std::unexpected(u ? std::string("URL inválida: endereço relativo sem base") : u.error());
    }
    // The scheme "about" puts the colon at index 5, so substr(6) cannot throw. "ABOUT:blank"
    // passes, "about:blank#a" does not.
    if (esquema == "about" && url.substr(6) == "blank") return {};
    // Compares the raw text, so capitals in this prefix are refused.
    if (url.starts_with(kPaginasOffice)) return {};
    return std::unexpected("uma aba só abre endereços http e https, about:blank e as páginas de escritório do Qel, não " +
                           esquema + ":");
}

}  // namespace qel::abas
