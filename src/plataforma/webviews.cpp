// The policy every webview back end shares: which site messages reach the application, how raising a list is
// walked, and what a request for a new window may open.
#include "plataforma/plataforma.hpp"

namespace plataforma {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool utf8_valido(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
        else return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) return false;
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

bool Webviews::empilhar(const std::vector<std::string>& rotulos) {
    for (const auto& r : rotulos) {
        if (!existe(r)) continue;
        if (!elevar_impl(r)) return false;
    }
    return true;
}

void Webviews::entregar_mensagem(const MensagemSite& m) const {
    if (!m_ao_mensagem) return;
    if (m.texto.size() > kMensagemSiteMaxima || !utf8_valido(m.texto)) return;
    m_ao_mensagem(m);
}

void Webviews::capturar(std::string_view rotulo, AoCapturar entregar) {
    Entrega<std::string> e([fn = std::move(entregar)](std::optional<std::string> png) {
        if (png && (png->empty() || png->size() > kCapturaMaxima)) png.reset();
        if (fn) fn(std::move(png));
    });
    if (!capturar_impl(rotulo, e)) e.nada();
}

void Webviews::limpar_dados(std::string_view rotulo, const LimpezaDados& pedido, AoLimpar entregar) {
    Entrega<std::expected<void, std::string>> e([fn = std::move(entregar)](std::optional<std::expected<void, std::string>> r) {
        if (fn) fn(std::move(r));
    });
    if (!limpar_dados_impl(rotulo, pedido, e)) e.entregar(std::unexpected("não há webview " + std::string(rotulo)));
}

std::optional<JanelaPopup> Webviews::pedir_nova_janela(const PedidoNovaJanela& p) const {
    if (!m_ao_nova_janela) return std::nullopt;
    return m_ao_nova_janela(p);
}

}  // namespace plataforma
