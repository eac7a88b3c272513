/*
 * Keeps each close, quit and session end waiting for the word of the office pages concerned. A
 * request reaches perguntar, which runs the script in the tab; the answer comes back through
 * da_pagina, or sem_resposta steps in, and fechar does the closing. During a quit fechar also
 * moves the queue on through proxima_da_saida until it is empty and the application ends. The
 * changed-tab set drives the session hold and picks the tabs a signal waits for. The members have
 * no lock, so timer callbacks go through no_principal before touching them.
 */
#include "office/fechar.hpp"

#include "abas/endereco.hpp"
#include "abas/teste_log.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/guarda_saida.hpp"
#include "office/recuperacao.hpp"
#include "plataforma/plataforma.hpp"

namespace qel::office {

namespace {

// A tab with no URL counts as no office tab, so its close is not held back.
bool eh_office(Aplicacao& app, std::string_view rotulo) {
    const auto url = app.plataforma.webviews().url(rotulo);
    return url && url->starts_with(abas::kPaginasOffice);
}

void avisar(Aplicacao& app, std::string_view evento, std::string_view rotulo) {
    app.plataforma.eventos().emitir(evento, base::json_texto(base::Json{{"rotulo", std::string(rotulo)}}));
}

}  // namespace

// The answer true only means the page was asked; perguntar may already have closed the tab if the
// script could not run.
bool FechamentoOffice::pedir_aba(Aplicacao& app, const std::string& rotulo) {
    if (!eh_office(app, rotulo)) return false;
    perguntar(app, rotulo);
    return true;
}

bool FechamentoOffice::pedir_sair(Aplicacao& app) {
    // A second quit during the first leaves the queue and the question on screen as they are.
    if (m_saindo) return true;
    std::deque<std::string> fila;
    for (const auto& r : app.plataforma.webviews().rotulos())
        if (eh_office(app, r)) fila.push_back(r);
    if (fila.empty()) return false;
    // Both members must be set before the first question: when a script cannot run, perguntar
    // closes the tab at once, and fechar needs them to move to the next one.
    m_saindo = true;
    m_fila = std::move(fila);
    proxima_da_saida(app);
    return true;
}

// Tabs that went away while waiting for their turn are skipped here, so the quit does not stop at
// a page that can no longer answer.
void FechamentoOffice::proxima_da_saida(Aplicacao& app) {
    while (!m_fila.empty() && !app.plataforma.webviews().existe(m_fila.front())) m_fila.pop_front();
    if (m_fila.empty()) {
        m_saindo = false;
        app.plataforma.app().sair(0);
        return;
    }
    perguntar(app, m_fila.front());
}

void FechamentoOffice::perguntar(Aplicacao& app, const std::string& rotulo) {
    auto& pedido = m_pedidos[rotulo];
    // A fresh number for each asking. If asking 1 is answered "ficar" and the tab is asked again 5
    // s later as number 2, the first timer fires at 10 s, finds 2 instead of 1 and does nothing;
    // the second decides at 15 s.
    pedido.vez = ++m_vez;
    if (!app.plataforma.webviews().executar(rotulo, std::string(kScriptPedirFechar))) {
        fechar(app, rotulo);
        return;
    }
    // The callbacks carry their own copies of the name and number, as the caller's string may be
    // gone when the timer fires.
    app.relogio.depois(kEsperaPaginaResponder, [&app, rotulo, vez = pedido.vez] {
        app.runtime.no_principal([&app, rotulo, vez] { fechamento_office(app).sem_resposta(app, rotulo, vez); });
    });
}

void FechamentoOffice::sem_resposta(Aplicacao& app, const std::string& rotulo, std::uint64_t vez) {
    const auto it = m_pedidos.find(rotulo);
    // Once the page shows its question the time limit no longer applies, so the person may take as
    // long as they like.
    if (it == m_pedidos.end() || it->second.vez != vez || it->second.perguntando) return;
    fechar(app, rotulo);
}

// `rotulo` may refer to the front of m_fila itself, as proxima_da_saida passes it on, so nothing
// here may read it after the pop_front below.
void FechamentoOffice::fechar(Aplicacao& app, const std::string& rotulo) {
    m_pedidos.erase(rotulo);
    // Only a tab that was in the set can change the hold, so closing an unchanged one skips the
    // check.
    if (m_alteradas.erase(rotulo) > 0) segurar_sessao(app);
    (void)app.plataforma.webviews().fechar(rotulo);
    abas::teste_log(rotulo + " office: fechada");
    avisar(app, "aba-fechada", rotulo);
    // Only the tab whose turn it is moves the quit on. One closed out of turn stays queued and is
    // skipped later.
    if (m_saindo && !m_fila.empty() && m_fila.front() == rotulo) {
        m_fila.pop_front();
        proxima_da_saida(app);
    }
}

std::set<std::string, std::less<>> FechamentoOffice::alteradas(Aplicacao& app) {
    // A tab gone by another way (its process ended, a window closed) holds nothing any more.
    std::erase_if(m_alteradas, [&app](const std::string& r) { return !app.plataforma.webviews().existe(r); });
    return m_alteradas;
}

// Calls the platform only when the answer changes: with two changed tabs, the first takes the
// hold, the second makes no call, and the hold is released when the last one is saved or closed.
void FechamentoOffice::segurar_sessao(Aplicacao& app) {
    const bool segurar = !alteradas(app).empty();
    if (segurar == m_segurando) return;
    m_segurando = segurar;
    app.plataforma.app().segurar_fim_de_sessao(segurar ? std::optional<std::string>(kMotivoSessao) : std::nullopt);
    abas::teste_log(segurar ? "office: fim da sessão segurado" : "office: fim da sessão solto");
}

void FechamentoOffice::sessao_terminando(Aplicacao& app) {
    abas::teste_log("office: a sessão vai terminar");
    // One changed tab is enough to start the whole quit, which asks the unchanged office tabs too.
    if (!alteradas(app).empty()) (void)pedir_sair(app);
}

void FechamentoOffice::recuperar_e_sair(Aplicacao& app) {
    // A second signal while the copies are being written (Ctrl+C again) does not wait for them.
    if (m_recuperar_e_sair) {
        base::log("office", "segundo sinal: saindo sem esperar {} cópia(s) de recuperação", m_recuperando.size());
        m_recuperando.clear();
        app.plataforma.app().sair(0);
        return;
    }
    m_recuperar_e_sair = true;
    // A copy, so tabs can be ticked off while m_alteradas keeps following the pages.
    m_recuperando = alteradas(app);
    for (auto it = m_recuperando.begin(); it != m_recuperando.end();) {
        // A page that cannot run the script will not answer either, so it is dropped instead of
        // using up the whole wait.
        if (app.plataforma.webviews().executar(*it, std::string(kScriptRecuperar)))
            ++it;
        else
            it = m_recuperando.erase(it);
    }
    if (m_recuperando.empty()) {
        app.plataforma.app().sair(0);
        return;
    }
    abas::teste_log("office: recuperando " + std::to_string(m_recuperando.size()) + " aba(s) antes de sair");
    app.relogio.depois(kEsperaRecuperar, [&app] {
        app.runtime.no_principal([&app] {
            auto& f = fechamento_office(app);
            // Empty means the last answer or a second signal has already ended the application.
            if (f.m_recuperando.empty()) return;
            base::log("office", "{} aba(s) não gravaram a cópia de recuperação a tempo", f.m_recuperando.size());
            f.m_recuperando.clear();
            app.plataforma.app().sair(0);
        });
    });
}

void FechamentoOffice::recuperada(Aplicacao& app, const std::string& rotulo) {
    // Each tab counts once: a repeated answer erases nothing and returns here, so it cannot
    // trigger the exit again.
    if (!m_recuperar_e_sair || m_recuperando.erase(rotulo) == 0) return;
    if (m_recuperando.empty()) app.plataforma.app().sair(0);
}

// The words about changes and recovery need no earlier request; the three closing words count only
// while the tab has an entry in m_pedidos.
void FechamentoOffice::da_pagina(Aplicacao& app, const std::string& rotulo, std::string_view palavra) {
    if (palavra == "alterado" || palavra == "limpo") {
        if (palavra == "alterado")
            m_alteradas.insert(rotulo);
        else
            m_alteradas.erase(rotulo);
        segurar_sessao(app);
        return;
    }
    if (palavra == "recuperado") return recuperada(app, rotulo);
    const auto it = m_pedidos.find(rotulo);
    if (it == m_pedidos.end()) return;
    if (palavra == "perguntando") {
        it->second.perguntando = true;
        // The question takes the keyboard: a close asked from the tab strip leaves it with the shell's page, where
        // Enter, Escape and Tab would go on to the strip behind the question.
        (void)app.plataforma.webviews().focar(rotulo);
        avisar(app, "aba-fechar-perguntando", rotulo);
    } else if (palavra == "sair") {
        // Still with unsaved changes: the person chose "Não salvar", and the tab's recovery copy goes with them.
        if (m_alteradas.contains(rotulo))
            if (auto* rec = recuperacoes(app)) app.runtime.bloqueante([rec, rotulo] { rec->apagar_da_aba(rotulo); });
        // Comes after the test above because fechar removes the tab from m_alteradas.
        fechar(app, rotulo);
    } else if (palavra == "ficar") {
        // With the entry gone, a time-out still pending for this asking finds nothing to close.
        m_pedidos.erase(it);
        abas::teste_log(rotulo + " office: ficou aberta");
        avisar(app, "aba-fechar-cancelado", rotulo);
        // One "ficar" ends the whole quit. Tabs already closed stay closed, and the next quit
        // builds its queue anew from those still open.
        if (m_saindo) {
            m_saindo = false;
            m_fila.clear();
        }
    }
}

FechamentoOffice& fechamento_office(Aplicacao& app) { return *app.estados.obter_ou_criar<FechamentoOffice>(); }

// The hooks look the state up through the application on each call and keep no pointer to it.
void office_fechar_instalar(Aplicacao& app) {
    app.plataforma.webviews().ao_pedir_fechar(
        [&app](std::string_view rotulo) { return fechamento_office(app).pedir_aba(app, std::string(rotulo)); });
    auto guarda = app.estados.obter_ou_criar<GuardaSaida>();
    guarda->pedir = [](Aplicacao& a) { return fechamento_office(a).pedir_sair(a); };
    guarda->fim_de_sessao = [](Aplicacao& a) { fechamento_office(a).sessao_terminando(a); };
    guarda->sinal = [](Aplicacao& a) { fechamento_office(a).recuperar_e_sair(a); };
}

}  // namespace qel::office
