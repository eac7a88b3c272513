#include "inicio/ligar.hpp"

#include "abas/estado.hpp"
#include "abas/mensagens.hpp"
#include "abas/tres_d.hpp"
#include "atalhos/atalhos.hpp"
#include "base/runtime.hpp"
#include "bloqueio/bloqueio.hpp"
#include "downloads/downloads.hpp"
#include "historico/comandos.hpp"
#include "inicio/motor_log.hpp"
#include "inicio/registro_comandos.hpp"
#include "lib/aplicacao.hpp"
#include "lib/despacho/despachar.hpp"
#include "lib/despacho/tabela.hpp"
#include "lib/enderecos_app.hpp"
#include "nucleo/janela_evento.hpp"
#include "office/fechar.hpp"
#include "office/ponte.hpp"
#include "office/transferencias.hpp"
#include "plataforma/plataforma.hpp"
#include "profundidade/profundidade.hpp"

namespace qel {

void aplicacao_ligar(Aplicacao& app, despacho::Tabela& tabela) {
    motor_log_instalar();
    base::runtime_definir(&app.runtime);
    app.runtime.marcar_thread_principal();
    app.runtime.definir_principal([&p = app.plataforma](std::function<void()> fn) { p.app().postar(std::move(fn)); });
    registrar_comandos(tabela);
    app.plataforma.app().definir_despachante(
        [&app, &tabela](plataforma::Chamada& c) { return despacho::comando_despachar(app, tabela, c); });
    janela_evento_instalar(app);
    abas::mensagens_instalar(app);
    downloads::manipuladores_instalar(app);
    // The site tabs' visits and titles go to the history store.
    abas::estado(app).ganchos_alterar([&app](abas::Ganchos& g) {
        g.historico_registrar = [&app](std::string_view tipo, std::string_view url, std::string_view titulo) {
            historico::estado(app).registrar(tipo, url, titulo);
        };
        g.historico_titular = [&app](std::string_view url, std::string_view titulo) {
            historico::estado(app).titular(url, titulo);
        };
        g.bloqueio_instalar = [&app](const std::string& rotulo, const std::string& url) {
            bloqueio::bloqueio_instalar(app, rotulo, url);
        };
        // Depth requests are answered through the depth model's request path (fetch, model, estimate).
        g.tres_d_responder = [](Aplicacao& a, std::string rotulo, std::string url, std::uint32_t numero,
                                std::function<void()> terminou) {
            abas::aba_3d_responder(a, rotulo, url, numero);
            terminou();
        };
        g.profundidade_estimar = [](Aplicacao& a,
                                    const std::string& url) -> std::expected<abas::ResultadoProfundidade, std::string> {
            const auto p = a.estados.obter<profundidade::Profundidade>();
            if (!p) return std::unexpected(std::string("sem o modelo de profundidade"));
            return profundidade::profundidade_baixar_e_estimar(*p, enderecos(a), url);
        };
        // The office page's bridge requests: each runs as a task of its own and answers in that tab.
        g.office = [](Aplicacao& a, std::string rotulo, std::string pedido) { office::office_tarefa(a, rotulo, pedido); };
        g.office_fechar = [](Aplicacao& a, const std::string& rotulo, std::string_view palavra) {
            office::fechamento_office(a).da_pagina(a, rotulo, palavra);
        };
    });
    // A person's close of an office tab, and a quit, ask the office pages first.
    office::office_fechar_instalar(app);
    // What our pages fetch from the application itself: the office page's file transfers.
    app.plataforma.webviews().ao_servico([&app](plataforma::PedidoServico p, plataforma::ResponderServico r) {
        if (p.caminho.starts_with(office::kCaminhoTransferencia)) {
            office::office_servico(app, std::move(p), std::move(r));
            return;
        }
        plataforma::RespostaServico nada;
        nada.status = 404;
        nada.corpo = R"({"erro":"não encontrado"})";
        r(std::move(nada));
    });
    // The site tabs' right-click menu carries the user's shortcuts.
    atalhos::atalhos_instalar_menu(app);
}

}  // namespace qel
