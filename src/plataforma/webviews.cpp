// The policy every webview back end shares: which site messages reach the application, how raising a list is
// walked, and what a request for a new window may open.
#include "plataforma/plataforma.hpp"

#include "fendra-common/src/utf8.hpp"

namespace plataforma {

bool Webviews::empilhar(const std::vector<std::string>& rotulos) {
    for (const auto& r : rotulos) {
        if (!existe(r)) continue;
        if (!elevar_impl(r)) return false;
    }
    return true;
}

void Webviews::entregar_mensagem(const MensagemSite& m) const {
    if (!m_ao_mensagem) return;
    if (m.texto.size() > kMensagemSiteMaxima || !fendra::is_valid_utf8(m.texto)) return;
    m_ao_mensagem(m);
}

void Webviews::entregar_servico(PedidoServico p, ResponderServico responder) const {
    if (!m_ao_servico || !p.caminho.starts_with(kPrefixoServico)) {
        RespostaServico r;
        r.status = 404;
        r.corpo = R"({"erro":"não encontrado"})";
        responder(std::move(r));
        return;
    }
    m_ao_servico(std::move(p), std::move(responder));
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
