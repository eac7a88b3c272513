#include "abas/mensagens.hpp"

#include "abas/analisar.hpp"
#include "abas/endereco.hpp"
#include "abas/estado.hpp"
#include "abas/teste_log.hpp"
#include "abas/tres_d.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/guarda_endereco.hpp"
#include "lib/processo.hpp"
#include "plataforma/plataforma.hpp"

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
    w.ao_evento([&app](const plataforma::EventoWebview& e) { aba_evento(app, e); });
    w.ao_tecla([&app](const plataforma::TeclaWebview& t) { return aba_tecla_atalho(app, t); });
    w.ao_nova_janela([&app](const plataforma::PedidoNovaJanela& p) { return aba_nova_janela(app, p); });
    w.ao_falha([&app](const plataforma::FalhaCarregamento& f) { return aba_falha(app, f); });
}

namespace {

void emitir(Aplicacao& app, std::string_view nome, std::string payload) {
    app.plataforma.eventos().emitir(nome, std::move(payload));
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
    switch (a.tipo) {
        case MensagemAba::Tipo::dados:
            emitir(app, a.evento, payload_dados(m.rotulo, a.texto));
            break;
        case MensagemAba::Tipo::fase:
            emitir(app, a.evento, payload_fase(m.rotulo, a.texto));
            break;
        case MensagemAba::Tipo::pintou:
            teste_log(m.rotulo + " pintou");
            emitir(app, a.evento, payload_fase(m.rotulo, a.texto));
            break;
        case MensagemAba::Tipo::rolagem:
            estado(app).rolagem_anotar(m.rotulo, a.y);
            emitir(app, a.evento, base::json_texto(base::Json{{"rotulo", m.rotulo}, {"desce", a.desce}, {"y", a.y}}));
            break;
        case MensagemAba::Tipo::tres_d:
            tres_d_pedido(app, m.rotulo, a.texto, a.numero);
            break;
        case MensagemAba::Tipo::office:
            office_pedido_da_pagina(app, m.rotulo, m.origem, a.texto);
            break;
        case MensagemAba::Tipo::nenhuma:
            break;
    }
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
