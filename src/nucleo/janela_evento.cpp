#include "nucleo/janela_evento.hpp"

#include "base/log.hpp"
#include "base/runtime.hpp"
#include "classificador/classificador.hpp"
#include "lib/aplicacao.hpp"
#include "lib/guarda_saida.hpp"
#include "lib/janela_principal.hpp"
#include "lib/pasta_dados.hpp"
#include "lib/processo.hpp"
#include "lib/segundo_plano.hpp"
#include "memoria/memoria.hpp"
#include "motor/motor.hpp"
#include "plataforma/plataforma.hpp"
#include "voz/voz.hpp"

namespace qel {

namespace {

// 2.5 s after a hide the page of `main` goes to sleep, unless a second launch showed it again meanwhile.
void tarefa_dormir_principal(Aplicacao& app) {
    app.relogio.depois(kDormirAposEsconder, [&app] {
        app.runtime.no_principal([&app] {
            auto& plat = app.plataforma;
            if (!plat.janelas().existe(kJanelaPrincipal) || plat.janelas().visivel(kJanelaPrincipal)) return;
            if (plat.webviews().existe(kJanelaPrincipal)) plat.webviews().dormir(kJanelaPrincipal, true);
        });
    });
}

// What nobody may be there to answer (a signal, a session that ends anyway) ends the application once the module
// that holds unsaved work kept it (guarda_saida.hpp), or at once.
void sair_sem_perguntar(Aplicacao& app) {
    const auto guarda = app.estados.obter<GuardaSaida>();
    if (guarda && guarda->sinal)
        guarda->sinal(app);
    else
        app.plataforma.app().sair(0);
}

}  // namespace

bool janela_pedir_fechar(Aplicacao& app, std::string_view rotulo) {
    if (rotulo != kJanelaPrincipal) return false;
    auto dados = app.estados.obter<PastaDados>();
    if (dados && segundo_plano_ligado(dados->caminho)) {
        // The first time in a profile the window stays and says, before it hides, that Qel keeps running and where to
        // quit it; the notice's answer closes it again, and then it hides. A page that does not listen (still loading,
        // or gone) cannot say it: the window hides as always, and the notice waits for a close it can be said at.
        if (segundo_plano_falta_avisar(dados->caminho) && app.plataforma.eventos().ouvido(kEventoSegundoPlanoAviso)) {
            if (auto r = segundo_plano_avisado(dados->caminho); !r) base::log("lib", "aviso do segundo plano: {}", r.error());
            app.plataforma.eventos().emitir(kEventoSegundoPlanoAviso, "null", std::string(kJanelaPrincipal));
            return true;
        }
        esconder_qel(app);
        return true;
    }
    // A person's quit: the office tabs with changes not saved ask first (the window stays while they do).
    return sair_perguntando(app);
}

void janela_evento_instalar(Aplicacao& app) {
    auto& plat = app.plataforma;
    plat.janelas().ao_pedir_fechar([&app](std::string_view rotulo) { return janela_pedir_fechar(app, rotulo); });
    plat.janelas().ao_destruir([&plat](std::string_view rotulo) {
        if (rotulo == kJanelaPrincipal) plat.app().sair(0);
    });
    // A kill or a closed terminal ends the application as sair_de_vez does once nothing holds the quit: the loop
    // ends with code 0, so the final saves after it (the history's last changes, the downloads) are done. Nobody is
    // asked (guarda_saida.hpp): nobody may be there to answer, and what the office tabs hold goes to their recovery
    // copies first.
    plat.app().ao_pedido_fim([&app](plataforma::App::PedidoFim pedido) {
        static constexpr const char* kSinais[] = {"SIGTERM", "SIGINT", "SIGHUP"};
        base::log("lib", "{}: saindo como sair_de_vez", kSinais[static_cast<int>(pedido)]);
        sair_sem_perguntar(app);
    });
    // A logout the desktop asks about first: the office tabs with unsaved changes ask the person, as at a quit. Once
    // it ends anyway, nobody answers any more: the application ends as at a signal, before the display goes (losing
    // the display ends the process at once, with none of the final saves).
    plat.app().ao_fim_de_sessao(std::string(identificador_app()), [&app](plataforma::App::FimDeSessao fim) {
        const auto guarda = app.estados.obter<GuardaSaida>();
        if (fim == plataforma::App::FimDeSessao::vai_terminar) {
            if (guarda && guarda->fim_de_sessao) guarda->fim_de_sessao(app);
            return;
        }
        base::log("lib", "fim da sessão: saindo como sair_de_vez");
        sair_sem_perguntar(app);
    });
}

void esconder_qel(Aplicacao& app) {
    auto& plat = app.plataforma;
    processo(app).app_escondida.exchange(true);
    if (plat.janelas().existe(kJanelaPrincipal)) plat.janelas().esconder(kJanelaPrincipal);
    plat.eventos().emitir("qel-escondida", "null");
    memoria::memoria_aparar(plat.sistema());
    plat.sistema().prioridade_memoria_baixa();
    processo(app).voz_ligada.exchange(false);
    // The loaded models are released in this order: the language model (a store under a short lock; a running
    // request keeps its own reference), the speech model and the classifier (each release waits for a running
    // computation, so they go to the blocking pool).
    if (auto m = app.estados.obter<motor::Motor>()) motor::motor_soltar(*m);
    if (auto v = app.estados.obter<voz::Voz>()) app.runtime.bloqueante([v] { voz::voz_soltar(*v); });
    if (auto c = app.estados.obter<classificador::Classificador>())
        app.runtime.bloqueante([c] { classificador::classificador_soltar(*c); });
    tarefa_dormir_principal(app);
}

void tarefa_esconder_inicio(Aplicacao& app) {
    app.relogio.depois(kEsconderAposInicio, [&app] {
        // Windows belong to the main thread, so the whole check and hide run there.
        app.runtime.no_principal([&app] {
            auto& j = app.plataforma.janelas();
            if (!j.existe(kJanelaPrincipal) || !j.visivel(kJanelaPrincipal)) esconder_qel(app);
        });
    });
}

bool esta_escondida(Aplicacao& app) {
    auto& j = app.plataforma.janelas();
    return j.existe(kJanelaPrincipal) && !j.visivel(kJanelaPrincipal);
}

}  // namespace qel
