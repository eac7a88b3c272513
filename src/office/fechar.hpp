#pragma once
// Closing an office tab, a window or the application while an office page holds changes it has not saved: the page
// is asked first, and asks the person itself ("Salvar", "Não salvar", "Cancelar"). Without that, the webview was
// destroyed outright and the edits were gone: the engine never runs the page's leave guard for a closed view, and
// its own leave dialog has two answers and holds the page still while it is open, so the page could not save.
//
// The conversation with the page (office/comum/fechar.js): the host runs kScriptPedirFechar in the tab; the page posts
// "qel-fechar:" and one word:
//   perguntando  it shows the question (the tab gets the keyboard, and the shell page brings it to the front)
//   sair         nothing was unsaved, or it saved, or the person chose "Não salvar": the tab closes
//   ficar        "Cancelar", or a save that did not go through: the tab stays as it is, with its edits
// A page that says nothing within kEsperaPaginaResponder (hung, or no office page any more) is closed, as before.
// The shell page hears "aba-fechar-perguntando", "aba-fechada" and "aba-fechar-cancelado", each with {rotulo}.
//
// Quitting asks every office tab in turn, one question at a time; the first "ficar" keeps the application running
// with the tabs not yet closed, and once every tab let go the application ends. Main thread throughout.
//
// The page also says, unasked, whether it holds unsaved changes ("alterado", "limpo"). While any office tab does,
// the desktop's session end is held (App::segurar_fim_de_sessao, with kMotivoSessao), and when the desktop says the
// session is ending, the tabs are asked as at a quit. An end that cannot be held (SIGTERM, SIGINT, SIGHUP) asks
// each tab with unsaved changes to write its recovery copy now (kScriptRecuperar; the page answers "recuperado"
// once it is written, or could not be) and ends the application once all answered, or kEsperaRecuperar after, with
// the copies a page that did not answer made on its own before (office/recuperacao.hpp).
#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/relogio.hpp"

namespace qel {
struct Aplicacao;
}

namespace qel::office {

inline constexpr std::string_view kScriptPedirFechar =
    "window.__qelPedirFechar ? window.__qelPedirFechar() : window.chrome.webview.postMessage('qel-fechar:sair')";
inline constexpr base::Duracao kEsperaPaginaResponder = std::chrono::seconds(10);
inline constexpr std::string_view kMotivoSessao = "Documento com alterações não salvas";
inline constexpr std::string_view kScriptRecuperar =
    "window.__qelRecuperarAgora ? window.__qelRecuperarAgora() : window.chrome.webview.postMessage('qel-fechar:recuperado')";
// A document of 256 MB takes seconds to pack; past this the copy a page made on its own is what stays.
inline constexpr base::Duracao kEsperaRecuperar = std::chrono::seconds(8);

class FechamentoOffice {
public:
    // A person's close of the tab: true when it shows an office page, which is then asked (the close waits for its
    // word), false for any other tab (close it outright).
    bool pedir_aba(Aplicacao& app, const std::string& rotulo);
    // A person's quit: true when some office tab was asked, false when there is none (quit now).
    bool pedir_sair(Aplicacao& app);
    // The page's word, from an office page of ours; anything but these words, or an answer nobody asked for, is
    // ignored.
    void da_pagina(Aplicacao& app, const std::string& rotulo, std::string_view palavra);
    // The desktop says the session is ending: the tabs with unsaved changes are asked as at a quit.
    void sessao_terminando(Aplicacao& app);
    // A signal ends the application: the tabs with unsaved changes write their recovery copies first.
    void recuperar_e_sair(Aplicacao& app);
    // The office tabs that hold unsaved changes now.
    [[nodiscard]] std::set<std::string, std::less<>> alteradas(Aplicacao& app);

private:
    struct Pedido {
        std::uint64_t vez = 0;  // which asking this is, so a late time-out of an earlier one does nothing
        bool perguntando = false;
    };
    void perguntar(Aplicacao& app, const std::string& rotulo);
    void sem_resposta(Aplicacao& app, const std::string& rotulo, std::uint64_t vez);
    void fechar(Aplicacao& app, const std::string& rotulo);
    void proxima_da_saida(Aplicacao& app);
    void segurar_sessao(Aplicacao& app);
    void recuperada(Aplicacao& app, const std::string& rotulo);

    std::map<std::string, Pedido, std::less<>> m_pedidos;
    std::uint64_t m_vez = 0;
    bool m_saindo = false;
    std::deque<std::string> m_fila;
    std::set<std::string, std::less<>> m_alteradas;
    bool m_segurando = false;
    std::set<std::string, std::less<>> m_recuperando;  // the tabs whose recovery copy a signal waits for
    bool m_recuperar_e_sair = false;
};

[[nodiscard]] FechamentoOffice& fechamento_office(Aplicacao& app);

// Wires the platform's close requests and the application's quit to the office tabs. Once, at start-up.
void office_fechar_instalar(Aplicacao& app);

}  // namespace qel::office
