// The policy every webview back end shares: which site messages reach the application, how raising a list is
// walked, and what a request for a new window may open.
#include "plataforma/plataforma.hpp"

#include "fendra-common/src/utf8.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace plataforma {

namespace {

// UTF-8 read word by word where it is ASCII: no byte of a longer sequence is ASCII, so each run of the other bytes
// between ASCII ones must be valid on its own. Site messages are mostly ASCII JSON, and a flood of the longest
// ones is read here, on the main thread, before any budget can drop them: the byte-by-byte reading alone took half
// of the main thread with three tabs posting 256 KiB messages.
bool utf8_valido(std::string_view t) {
    constexpr std::uint64_t kAltos = 0x8080808080808080ull;
    const char* p = t.data();
    const char* const fim = p + t.size();
    while (p < fim) {
        for (std::uint64_t w = 0; fim - p >= 8; p += 8) {
            std::memcpy(&w, p, 8);
            if (w & kAltos) break;
        }
        while (p < fim && static_cast<unsigned char>(*p) < 0x80) ++p;
        const char* const inicio = p;
        while (p < fim && static_cast<unsigned char>(*p) >= 0x80) ++p;
        if (p != inicio && !fendra::is_valid_utf8(std::string_view(inicio, static_cast<std::size_t>(p - inicio)))) return false;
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

Webviews::Fechamento Webviews::pedir_fechar(std::string_view rotulo) {
    if (!existe(rotulo)) return Fechamento::inexistente;
    if (m_ao_pedir_fechar && m_ao_pedir_fechar(rotulo)) return Fechamento::pedida;
    return fechar_impl(rotulo) ? Fechamento::fechada : Fechamento::inexistente;
}

void Webviews::entregar_mensagem(const MensagemSite& m) const {
    if (!m_ao_mensagem) return;
    if (m.texto.size() > kMensagemSiteMaxima || !utf8_valido(m.texto)) return;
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

void Webviews::entregar_evento(const EventoWebview& e) const {
    if (e.tipo == EventoWebview::Tipo::fechada) m_gestos.erase(e.rotulo);
    if (m_ao_evento) m_ao_evento(e);
}

bool Webviews::gesto_abre_janela(const std::string& rotulo, std::uint64_t gesto) const {
    auto [it, novo] = m_gestos.try_emplace(rotulo, GestoJanela{gesto, false});
    if (novo || it->second.gesto != gesto) {
        it->second = GestoJanela{gesto, false};
        return true;
    }
    if (!std::exchange(it->second.avisado, true)) entregar_evento(EventoWebview{EventoWebview::Tipo::janelas_recusadas, rotulo, false});
    return false;
}

std::optional<JanelaPopup> Webviews::pedir_nova_janela(const PedidoNovaJanela& p) const {
    if (!m_ao_nova_janela) return std::nullopt;
    return m_ao_nova_janela(p);
}

}  // namespace plataforma
