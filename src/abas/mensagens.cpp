#include "abas/mensagens.hpp"

#include "abas/analisar.hpp"
#include "abas/endereco.hpp"
#include "abas/estado.hpp"
#include "abas/limite.hpp"
#include "abas/navegador.hpp"
#include "abas/comandos.hpp"
#include "abas/teste_log.hpp"
#include "lib/enderecos_da_linha.hpp"
#include "abas/tres_d.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/guarda_endereco.hpp"
#include "lib/processo.hpp"
#include "plataforma/plataforma.hpp"
#include "profundidade/fotos_nas_abas.hpp"

#include <string>

namespace qel::abas {

std::string payload_fase(std::string_view rotulo, std::string_view fase) {
    return base::json_texto(base::Json{{"rotulo", std::string(rotulo)}, {"fase", std::string(fase)}});
}

std::string payload_dados(std::string_view rotulo, std::string_view dados) {
    return base::json_texto(base::Json{{"rotulo", std::string(rotulo)}, {"dados", std::string(dados)}});
}

void mensagens_instalar(Aplicacao& app) {
    auto& w = app.plataforma.webviews();
    w.ao_mensagem([&app](const plataforma::MensagemSite& m) { aba_mensagem(app, m); });
    w.ao_evento([&app](const plataforma::EventoWebview& e) {
        aba_evento(app, e);
        navegador_evento(app, e);
    });
    w.ao_tecla([&app](const plataforma::TeclaWebview& t) { return aba_tecla_atalho(app, t) || navegador_tecla_antes(app, t); });
    w.ao_tecla_livre([&app](const plataforma::TeclaWebview& t) { return navegador_tecla_livre(app, t); });
    w.ao_ponteiro([&app](const plataforma::PonteiroWebview& p) { return navegador_ponteiro(app, p); });
    w.ao_busca([&app](const plataforma::ResultadoBusca& r) { navegador_busca(app, r); });
    w.ao_nova_janela([&app](const plataforma::PedidoNovaJanela& p) { return aba_nova_janela(app, p); });
    w.ao_navegacao([&app](const plataforma::PedidoNavegacao& p) { return aba_navegacao(app, p); });
    w.ao_falha([&app](const plataforma::FalhaCarregamento& f) { return aba_falha(app, f); });
}

LimiteMensagens& limite_mensagens(Aplicacao& app) {
    if (auto l = app.estados.obter<LimiteMensagens>()) return *l;
    // Two first uses at once: registering keeps the first, and both then read that one.
    app.estados.registrar(
        std::make_shared<LimiteMensagens>(app.relogio, [](std::string_view linha) { base::log("abas", "{}", linha); }));
    return *app.estados.obter<LimiteMensagens>();
}

namespace {

void emitir(Aplicacao& app, std::string_view nome, std::string payload) {
    app.plataforma.eventos().emitir(nome, std::move(payload));
}

// The request value that leads a targets answer ("<senha>:<lista>"): answers to different requests (the hand
// cursor's and the voice's) are different states, and neither may replace the other. Its length is bounded so
// a page cannot make the key as long as its message.
constexpr std::size_t kSenhaMaxima = 64;
std::string chave_alvos(std::string_view dados) {
    const auto fim = dados.find(':');
    return "alvos:" + std::string(dados.substr(0, std::min(fim, kSenhaMaxima)));
}

// A depth request: only while the 3D mode is on, at most two at once per tab, and only for an address the
// internal-address guard lets through (the answer fetches it). A refused address is answered with null at once,
// so the page shows the photo flat instead of waiting for its time-out.
void tres_d_pedido(Aplicacao& app, std::string_view rotulo, std::string_view url, std::uint32_t numero) {
    if (!processo(app).tres_d_ligado.load()) return;
    if (auto ok = url_rejeitar_interno(url); !ok) {
        teste_log(std::string(rotulo) + " 3d recusado: " + ok.error());
        (void)app.plataforma.webviews().executar(rotulo, tres_d_script(numero, std::nullopt));
        return;
    }
    auto& est = estado(app);
    auto responder = est.ganchos().tres_d_responder;
    if (!responder || !est.tres_d_reservar(rotulo)) return;
    app.runtime.bloqueante([&app, &est, responder, r = std::string(rotulo), u = std::string(url), numero] {
        responder(app, r, u, numero, [&est, r] { est.tres_d_liberar(r); });
    });
}

}  // namespace

void aba_mensagem(Aplicacao& app, const plataforma::MensagemSite& m) {
    // Only the site tabs this module created post here; a popup's or an internal page's message is dropped.
    if (!estado(app).contexto(m.rotulo)) return;
    teste_log_mensagem(m.rotulo, m.texto);
    const auto a = mensagem_analisar(m.texto);
    auto& limite = limite_mensagens(app);
    const std::size_t bytes = m.texto.size();
    switch (a.tipo) {
        case MensagemAba::Tipo::dados:
            if (a.evento == "aba-alvos") {
                // The payload is made when the message goes: one that waits may be replaced first.
                limite.estado(m.rotulo, chave_alvos(a.texto), bytes,
                              [&app, r = m.rotulo, d = std::string(a.texto)] { emitir(app, "aba-alvos", payload_dados(r, d)); });
            } else {
                limite.contado(m.rotulo, bytes, [&] { emitir(app, a.evento, payload_dados(m.rotulo, a.texto)); });
            }
            break;
        case MensagemAba::Tipo::fase:
            limite.contado(m.rotulo, bytes, [&] { emitir(app, a.evento, payload_fase(m.rotulo, a.texto)); });
            break;
        case MensagemAba::Tipo::pintou:
            limite.contado(m.rotulo, bytes, [&] {
                teste_log(m.rotulo + " pintou");
                // Before the event: a tab made ahead that the page has not taken yet is ready when the page asks.
                if (enderecos_da_linha(app).aba_pintou(m.rotulo)) aba_da_linha_pintou(app, m.rotulo);
                emitir(app, a.evento, payload_fase(m.rotulo, a.texto));
            });
            break;
        case MensagemAba::Tipo::rolagem:
            // The position is noted from every report (a sleeping tab wakes where it was); the event is coalesced.
            estado(app).rolagem_anotar(m.rotulo, a.y);
            limite.estado(m.rotulo, "rolagem", bytes, [&app, r = m.rotulo, desce = a.desce, y = a.y] {
                emitir(app, "aba-rolou", base::json_texto(base::Json{{"rotulo", r}, {"desce", desce}, {"y", y}}));
            });
            break;
        case MensagemAba::Tipo::tres_d:
            limite.contado(m.rotulo, bytes, [&] { tres_d_pedido(app, m.rotulo, a.texto, a.numero); });
            break;
        case MensagemAba::Tipo::tres_d_fotos:
            limite.contado(m.rotulo, bytes, [&] { profundidade::tres_d_fotos_na_aba(app, m.rotulo, a.numero == 1); });
            break;
        case MensagemAba::Tipo::office:
            limite.contado(m.rotulo, bytes, [&] { office_pedido_da_pagina(app, m.rotulo, m.origem, a.texto); });
            break;
        case MensagemAba::Tipo::fechar:
            limite.contado(m.rotulo, bytes, [&] { office_fechar_da_pagina(app, m.rotulo, m.origem, a.texto); });
            break;
        case MensagemAba::Tipo::nenhuma:
            break;
    }
}

void office_fechar_da_pagina(Aplicacao& app, const std::string& rotulo, std::string_view origem, std::string_view palavra) {
    // As for the bridge: only the office pages, in a tab that still shows one, speak for a close.
    if (!origem.starts_with(kPaginasOffice)) return;
    const auto url = app.plataforma.webviews().url(rotulo);
    if (!url || !url->starts_with(kPaginasOffice)) return;
    if (auto fechar = estado(app).ganchos().office_fechar) fechar(app, rotulo, palavra);
}

void office_pedido_da_pagina(Aplicacao& app, std::string_view rotulo, std::string_view origem, std::string_view resto) {
    // Both the tab and the document that posted must be the office pages: a site can send its tab back to an
    // office page (history.back()) and post while that load starts, when the tab's address is already the office
    // page's but the message still comes from the site's document.
    if (!origem.starts_with(kPaginasOffice)) return;
    const auto url = app.plataforma.webviews().url(rotulo);
    if (!url || !url->starts_with(kPaginasOffice)) return;
    // Text that is not JSON gets no answer; any JSON value goes on (a request without `id` or `op` is answered
    // with null and an unknown operation, so the page hears of it).
    if (!base::json_ler(resto)) return;
    auto office = estado(app).ganchos().office;
    if (!office) {
        base::log("abas", "pedido de escritório sem o módulo de escritório");
        return;
    }
    app.runtime.bloqueante([&app, office, r = std::string(rotulo), pedido = std::string(resto)] { office(app, r, pedido); });
}

}  // namespace qel::abas
