// What a browser does by itself in site tabs, on the fake back end: the keys a page left unused and the ones taken
// before it, the side buttons and Ctrl with the wheel, find in page with its count, and the zoom kept per site.
#include "../comum/app_falsa.hpp"

#include "abas/mensagens.hpp"
#include "abas/navegador.hpp"

#include <optional>
#include <string>
#include <vector>

namespace teste_navegador {

using namespace qel;
using abas::AcaoAba;
using plataforma::EventoWebview;
using plataforma::PonteiroWebview;
using plataforma::TeclaWebview;
namespace tecla = plataforma::tecla;
using Tipo = plataforma::falsa::Recebido::Tipo;

// Labels of the two tabs the application tests open. tecla_de falls back to kAba, so a key written
// without a label goes to the first tab; a key meant for kOutra or for the shell page has to name
// it.
constexpr const char* kAba = "site-1700000000000-abcd";
constexpr const char* kOutra = "site-1700000000001-abce";

// The tests fill this by position, so the field order matters: {false, false, true, true} is Alt
// together with AltGr. Adding or moving a field would silently change what every braced row means.
struct Mods {
    bool ctrl = false, shift = false, alt = false, altgr = false;
};
// Builds the key event the back end would deliver: a press in kAba with no modifier unless told
// otherwise. Letter and digit keys are given by their character, as in 'R' or '0', the others by a
// constant from the tecla namespace.
TeclaWebview tecla_de(std::uint32_t codigo, Mods m = {}, bool pressionada = true, const char* rotulo = kAba) {
    TeclaWebview t;
    t.rotulo = rotulo;
    t.codigo = codigo;
    t.ctrl = m.ctrl, t.shift = m.shift, t.alt = m.alt, t.altgr = m.altgr;
    t.pressionada = pressionada;
    return t;
}
constexpr Mods kCtrl{true, false, false, false};
constexpr Mods kCtrlShift{true, true, false, false};
constexpr Mods kShift{false, true, false, false};
constexpr Mods kAlt{false, false, true, false};

// ---- the key tables ----

TEST(TeclasDoNavegador, KeysThePageLeftUnused) {
    // `aberta` is the find bar's state handed to the function, and an empty `acao` means the
    // browser does not claim the key, which is then left to the page.
    struct Caso {
        const char* nome;
        TeclaWebview t;
        bool aberta;
        std::optional<AcaoAba> acao;
    };
    // Modifiers have to match exactly, not merely be present: Ctrl+P prints while Ctrl+Shift+P
    // gives nothing. The bar's state changes the meaning of some keys: F3 gives buscar when it is
    // closed and buscar_proxima when it is open, and Esc is claimed just while it is open. A
    // release gives nothing, so one stroke cannot act twice.
    const Caso casos[] = {
        {"F5", tecla_de(tecla::kF5), false, AcaoAba::recarregar},
        {"Ctrl+R", tecla_de('R', kCtrl), false, AcaoAba::recarregar},
        {"Ctrl+F5", tecla_de(tecla::kF5, kCtrl), false, AcaoAba::recarregar_sem_cache},
        {"Shift+F5", tecla_de(tecla::kF5, kShift), false, AcaoAba::recarregar_sem_cache},
        {"Ctrl+Shift+R", tecla_de('R', kCtrlShift), false, AcaoAba::recarregar_sem_cache},
        {"Ctrl+F", tecla_de('F', kCtrl), false, AcaoAba::buscar},
        {"Ctrl+F, bar open: focus it again", tecla_de('F', kCtrl), true, AcaoAba::buscar},
        {"F3, no bar: opens it", tecla_de(tecla::kF3), false, AcaoAba::buscar},
        {"F3", tecla_de(tecla::kF3), true, AcaoAba::buscar_proxima},
        {"Shift+F3", tecla_de(tecla::kF3, kShift), true, AcaoAba::buscar_anterior},
        {"Ctrl+G", tecla_de('G', kCtrl), true, AcaoAba::buscar_proxima},
        {"Ctrl+Shift+G", tecla_de('G', kCtrlShift), true, AcaoAba::buscar_anterior},
        {"Ctrl+G, no bar", tecla_de('G', kCtrl), false, AcaoAba::buscar},
        {"Esc, bar open", tecla_de(tecla::kEsc), true, AcaoAba::buscar_fechar},
        {"Esc, no bar: the page's", tecla_de(tecla::kEsc), false, std::nullopt},
        {"Ctrl+=", tecla_de(tecla::kIgualMais, kCtrl), false, AcaoAba::zoom_mais},
        {"Ctrl+Shift+= (Ctrl++)", tecla_de(tecla::kIgualMais, kCtrlShift), false, AcaoAba::zoom_mais},
        {"Ctrl+keypad +", tecla_de(tecla::kMaisNumerico, kCtrl), false, AcaoAba::zoom_mais},
        {"Ctrl+-", tecla_de(tecla::kMenos, kCtrl), false, AcaoAba::zoom_menos},
        {"Ctrl+keypad -", tecla_de(tecla::kMenosNumerico, kCtrl), false, AcaoAba::zoom_menos},
        {"Ctrl+0", tecla_de('0', kCtrl), false, AcaoAba::zoom_padrao},
        {"Ctrl+keypad 0", tecla_de(tecla::kZeroNumerico, kCtrl), false, AcaoAba::zoom_padrao},
        {"Ctrl+P", tecla_de('P', kCtrl), false, AcaoAba::imprimir},
        {"F12", tecla_de(tecla::kF12), false, AcaoAba::ferramentas},
        {"Ctrl+Shift+I", tecla_de('I', kCtrlShift), false, AcaoAba::ferramentas},
        {"Ctrl+Shift+J", tecla_de('J', kCtrlShift), false, AcaoAba::ferramentas},
        {"Ctrl+Shift+C", tecla_de('C', kCtrlShift), false, AcaoAba::ferramentas},
        // invalid: the page's keys, or keys of another meaning
        {"R", tecla_de('R'), false, std::nullopt},
        {"Ctrl+I", tecla_de('I', kCtrl), false, std::nullopt},
        {"Ctrl+Shift+P", tecla_de('P', kCtrlShift), false, std::nullopt},
        {"Ctrl+Shift+F", tecla_de('F', kCtrlShift), false, std::nullopt},
        {"Ctrl+Shift+0", tecla_de('0', kCtrlShift), false, std::nullopt},
        {"Ctrl+Alt+F (a character)", tecla_de('F', {true, false, true, false}), false, std::nullopt},
        {"AltGr+Ctrl+R", tecla_de('R', {true, false, false, true}), false, std::nullopt},
        {"Alt+F5", tecla_de(tecla::kF5, kAlt), false, std::nullopt},
        {"Ctrl+F3", tecla_de(tecla::kF3, kCtrl), true, std::nullopt},
        {"Shift+F12", tecla_de(tecla::kF12, kShift), false, std::nullopt},
        {"Ctrl+P released", tecla_de('P', kCtrl, false), false, std::nullopt},
        {"Ctrl with a key of no code", tecla_de(0, kCtrl), false, std::nullopt},
    };
    // The function gets the key and the bar's state as arguments, so the table runs without an
    // application or a webview. The trace puts the row's name in a failure message.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(abas::acao_da_tecla_livre(c.t, c.aberta), c.acao);
    }
}

// These keys are withheld from the page, so the table has to stay narrow: each extra key claimed
// here is one that no site could handle. The function takes no bar state, since the find bar has
// no say in history keys.
TEST(TeclasDoNavegador, OnlyAltWithAnArrowIsTakenBeforeThePage) {
    struct Caso {
        const char* nome;
        TeclaWebview t;
        std::optional<AcaoAba> acao;
    };
    // The AltGr row sets alt as well as altgr, so testing the alt flag alone would take AltGr+Left
    // for Alt+Left. Shift or Ctrl beside Alt also leaves the arrow to the page.
    const Caso casos[] = {
        {"Alt+Left", tecla_de(tecla::kEsquerda, kAlt), AcaoAba::voltar},
        {"Alt+Right", tecla_de(tecla::kDireita, kAlt), AcaoAba::avancar},
        {"Left", tecla_de(tecla::kEsquerda), std::nullopt},
        {"Ctrl+Alt+Left", tecla_de(tecla::kEsquerda, {true, false, true, false}), std::nullopt},
        {"Alt+Shift+Left (selects)", tecla_de(tecla::kEsquerda, {false, true, true, false}), std::nullopt},
        {"AltGr+Left", tecla_de(tecla::kEsquerda, {false, false, true, true}), std::nullopt},
        {"Alt+Left released", tecla_de(tecla::kEsquerda, kAlt, false), std::nullopt},
        {"Alt+F5", tecla_de(tecla::kF5, kAlt), std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(abas::acao_da_tecla_antes(c.t), c.acao);
    }
}

TEST(TeclasDoNavegador, ZoomStepsGoThroughTheLevelsAndStopAtTheEnds) {
    // Levels are factors, with 1.0 for 100 %. `passos` is signed: positive goes up that many
    // levels and negative goes down.
    struct Caso {
        const char* nome;
        double atual;
        int passos;
        double esperado;
    };
    // Around 100 % the levels run 0.9, 1.0, 1.1, 1.25, with 0.25 and 5.0 at the ends. A value
    // between two levels moves to the neighbour in the step's direction: 1.05 goes up to 1.1 or
    // down to 1.0. But 1.0999 counts as 1.1 itself, so one step up gives 1.25; without that
    // tolerance the step would land on 1.1 and seem to do nothing. Zero steps return the value
    // untouched, even one that is no level, such as 1.3.
    const Caso casos[] = {
        {"100 % up", 1.0, 1, 1.1},
        {"100 % down", 1.0, -1, 0.9},
        {"two notches up", 1.0, 2, 1.25},
        {"between levels, up", 1.05, 1, 1.1},
        {"between levels, down", 1.05, -1, 1.0},
        {"a level read back a little off", 1.0999, 1, 1.25},
        {"top", 5.0, 1, 5.0},
        {"bottom", 0.25, -1, 0.25},
        {"many notches past the top", 1.0, 40, 5.0},
        {"many notches past the bottom", 1.0, -40, 0.25},
        {"above the table", 7.0, -1, 5.0},
        {"below the table", 0.1, 1, 0.25},
        {"no step", 1.3, 0, 1.3},
    };
    // The comparison allows just rounding in the last digits, so the result has to be the level
    // itself and not something close to it.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_DOUBLE_EQ(abas::zoom_passo(c.atual, c.passos), c.esperado);
    }
}

// ---- in the application ----

struct Navegador : testes::AppFalsa {
    // An override replaces the base's SetUp, so it is called by hand, and first, because the next
    // two lines work on the application it prepares. The tab messages are installed before any
    // test sends a tab command through chamar.
    void SetUp() override {
        AppFalsa::SetUp();
        abas::mensagens_instalar(app);
        criar_principal();
    }
    // Opens the tab with the same JSON command the shell page would send, so the command's own
    // parsing is exercised too. The label and address are pasted into the JSON unescaped and must
    // hold no quote or backslash. An ASSERT in a helper leaves the helper alone, not the test that
    // called it.
    void criar_aba(const std::string& rotulo, const std::string& url, bool anonima = false) {
        const auto r = chamar("aba_criar", R"({"rotulo":")" + rotulo + R"(","url":")" + url +
                                               R"(","x":0,"y":44,"largura":800,"altura":600,"anonima":)" +
                                               (anonima ? "true" : "false") + "}");
        ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
    }
    // The tab's page goes to `url`, as the engine reports it.
    void ir(const std::string& rotulo, const std::string& url) {
        // The navigation comes before the event because the event names the tab and not the new
        // address: whoever handles it has to find the webview already at `url`.
        ASSERT_TRUE(plat.webviews().navegar(rotulo, url));
        plat.evento_de_webview(EventoWebview{EventoWebview::Tipo::endereco, rotulo, false});
    }
    // Payloads of one event in the order they were emitted. Comparing the count before and after a
    // step is how the tests show that nothing was sent, which the last payload alone could not
    // tell.
    std::vector<std::string> payloads(std::string_view nome) const {
        std::vector<std::string> out;
        for (auto& e : plat.eventos_emitidos())
            if (e.nome == nome) out.push_back(e.payload);
        return out;
    }
    // With no such event yet this gives an empty string, which matches none of the expected
    // payloads, so the comparison fails cleanly; back() on an empty vector would be undefined.
    std::string ultimo(std::string_view nome) const {
        const auto p = payloads(nome);
        return p.empty() ? std::string() : p.back();
    }
    // Reads the factor set on the fake webview itself, which the tests check apart from the
    // percentage announced in aba-zoom. The label has to name an open webview, because the result
    // is dereferenced directly.
    double zoom(const std::string& rotulo) const { return plat.webview(rotulo)->zoom; }
};

// A true result from tecla, tecla_livre or ponteiro means the browser used the input, and each one
// is followed by a check of its effect on the fake webview.
TEST_F(Navegador, ReloadPrintToolsAndHistoryKeysActOnTheTab) {
    criar_aba(kAba, "https://a.exemplo/");
    // The second address gives the history an entry to go back to; the back and forward steps
    // below move between these two.
    ir(kAba, "https://a.exemplo/2");
    EXPECT_TRUE(plat.tecla_livre(tecla_de(tecla::kF5)));
    EXPECT_TRUE(plat.tecla_livre(tecla_de('R', kCtrlShift)));
    // The list keeps the kind and the order of the reloads, so F5 has to be the ordinary one and
    // Ctrl+Shift+R the one without the cache.
    EXPECT_EQ(plat.webview(kAba)->recargas, (std::vector<std::string>{"normal", "sem_cache"}));
    EXPECT_TRUE(plat.tecla_livre(tecla_de('P', kCtrl)));
    EXPECT_EQ(plat.webview(kAba)->impressoes, 1);
    EXPECT_TRUE(plat.tecla_livre(tecla_de(tecla::kF12)));
    EXPECT_TRUE(plat.webview(kAba)->ferramentas);
    // Alt+Left is taken before the page; the engine's own list moves, whatever the page's scripts did.
    EXPECT_TRUE(plat.tecla(tecla_de(tecla::kEsquerda, kAlt)));
    EXPECT_EQ(plat.webview(kAba)->url, "https://a.exemplo/");
    // The last two fields are whether Ctrl is held and the number of wheel notches; a side button
    // needs neither.
    EXPECT_TRUE(plat.ponteiro(PonteiroWebview{kAba, PonteiroWebview::Tipo::botao_avancar, false, 0}));
    EXPECT_EQ(plat.webview(kAba)->url, "https://a.exemplo/2");
    EXPECT_TRUE(plat.ponteiro(PonteiroWebview{kAba, PonteiroWebview::Tipo::botao_voltar, false, 0}));
    EXPECT_EQ(plat.webview(kAba)->url, "https://a.exemplo/");
    // A key the table does not name stays the page's.
    EXPECT_FALSE(plat.tecla_livre(tecla_de('R')));
    // Still the two reloads from the start of the test: the plain R was refused and also had no
    // effect.
    EXPECT_EQ(plat.webview(kAba)->recargas.size(), 2u);
}

// The same keys that act on a site tab are sent here with the label "main". Refusing them is not
// enough: the reload list and the zoom are checked as well, since a key could be refused and still
// have acted.
TEST_F(Navegador, OnlySiteTabsGetTheBrowsersKeys) {
    criar_aba(kAba, "https://a.exemplo/");
    // The shell page and any other webview keep their keys and their wheel.
    EXPECT_FALSE(plat.tecla_livre(tecla_de(tecla::kF5, {}, true, "main")));
    EXPECT_FALSE(plat.tecla(tecla_de(tecla::kEsquerda, kAlt, true, "main")));
    EXPECT_FALSE(plat.ponteiro(PonteiroWebview{"main", PonteiroWebview::Tipo::roda, true, 1}));
    EXPECT_TRUE(plat.webview("main")->recargas.empty());
    EXPECT_DOUBLE_EQ(plat.webview("main")->zoom, 1.0);
    // The seven shortcuts still go to the shell page before the page sees them, and only once.
    EXPECT_TRUE(plat.tecla(tecla_de('T', kCtrl)));
    EXPECT_EQ(ultimo("atalho-da-aba"), std::string(R"({"rotulo":")") + kAba + R"(","atalho":"aba-nova"})");
    // The same stroke offered again through the second route has to be refused, or one Ctrl+T
    // would open two tabs. The count of one shows that no second event went out.
    EXPECT_FALSE(plat.tecla_livre(tecla_de('T', kCtrl)));
    EXPECT_EQ(payloads("atalho-da-aba").size(), 1u);
}

// The level belongs to the site and not to the tab, so the steps below follow one number for
// a.exemplo through both tabs: 1.1, 1.5, 1.25 and back to 1.0.
TEST_F(Navegador, ZoomIsKeptPerSiteForTheSession) {
    criar_aba(kAba, "https://a.exemplo/");
    criar_aba(kOutra, "https://b.exemplo/");
    EXPECT_TRUE(plat.tecla_livre(tecla_de(tecla::kIgualMais, kCtrl)));
    EXPECT_DOUBLE_EQ(zoom(kAba), 1.1);
    // The shell page is told a whole percentage, 110, while the webview holds the factor 1.1.
    EXPECT_EQ(ultimo("aba-zoom"), std::string(R"({"rotulo":")") + kAba + R"(","nivel":110})");
    // Ctrl with the wheel: one step per notch, and the page does not scroll.
    EXPECT_TRUE(plat.ponteiro(PonteiroWebview{kAba, PonteiroWebview::Tipo::roda, true, 2}));
    // Two notches from 1.1 go through 1.25 to 1.5.
    EXPECT_DOUBLE_EQ(zoom(kAba), 1.5);
    EXPECT_FALSE(plat.ponteiro(PonteiroWebview{kAba, PonteiroWebview::Tipo::roda, false, 2})) << "no Ctrl: the page scrolls";
    // A turn of zero notches changes no level but is still taken, since Ctrl is held; if it were
    // handed on, the page would scroll in the middle of a zoom gesture.
    EXPECT_TRUE(plat.ponteiro(PonteiroWebview{kAba, PonteiroWebview::Tipo::roda, true, 0})) << "a smooth turn short of a notch";
    EXPECT_DOUBLE_EQ(zoom(kAba), 1.5);
    EXPECT_DOUBLE_EQ(zoom(kOutra), 1.0) << "another site keeps its own";
    // The other tab goes to the zoomed site: it shows it at that site's level, and at 100 % again elsewhere.
    ir(kOutra, "https://a.exemplo/outra");
    EXPECT_DOUBLE_EQ(zoom(kOutra), 1.5);
    ir(kOutra, "https://c.exemplo/");
    EXPECT_DOUBLE_EQ(zoom(kOutra), 1.0);
    // The return to 100 % on arriving at an unzoomed site is announced too, otherwise the shell
    // page would go on showing the previous site's percentage.
    EXPECT_EQ(ultimo("aba-zoom"), std::string(R"({"rotulo":")") + kOutra + R"(","nivel":100})");
    // Two tabs of one site change together.
    ir(kOutra, "https://a.exemplo/3");
    // The key goes to kOutra, yet kAba has to follow, as both now show a.exemplo: 1.5 down one
    // level is 1.25 in each.
    EXPECT_TRUE(plat.tecla_livre(tecla_de(tecla::kMenos, kCtrl, true, kOutra)));
    EXPECT_DOUBLE_EQ(zoom(kOutra), 1.25);
    EXPECT_DOUBLE_EQ(zoom(kAba), 1.25);
    // Ctrl+0 puts the site back at 100 % for good.
    EXPECT_TRUE(plat.tecla_livre(tecla_de('0', kCtrl)));
    EXPECT_DOUBLE_EQ(zoom(kAba), 1.0);
    EXPECT_DOUBLE_EQ(zoom(kOutra), 1.0);
    // A fresh navigation within the site looks its level up again. An older value left behind,
    // such as 1.25, would come back here.
    ir(kOutra, "https://a.exemplo/4");
    EXPECT_DOUBLE_EQ(zoom(kOutra), 1.0);
}

// The anonymous tab raises a.exemplo to 1.1, then an ordinary tab goes to that same site. Sharing
// one table of levels between both kinds of tab would show 1.1 there and reveal the anonymous
// visit.
TEST_F(Navegador, AnAnonymousTabsZoomStaysWithTheAnonymousTabs) {
    criar_aba(kAba, "https://a.exemplo/", true);
    criar_aba(kOutra, "https://b.exemplo/");
    EXPECT_TRUE(plat.tecla_livre(tecla_de(tecla::kIgualMais, kCtrl)));
    EXPECT_DOUBLE_EQ(zoom(kAba), 1.1);
    ir(kOutra, "https://a.exemplo/");
    EXPECT_DOUBLE_EQ(zoom(kOutra), 1.0) << "the ordinary tab does not learn what was set anonymously";
}

TEST_F(Navegador, FindCountsTheMatchesAndStepsRoundThem) {
    criar_aba(kAba, "https://a.exemplo/");
    // The fake page's text has to be set before the search. The three spellings of the word differ
    // just in case, so a total of 3 also shows that case is ignored.
    plat.ajustar_webview(kAba, [](auto& w) { w.texto_pagina = "Gato, gato e GATO dormem."; });
    // Ctrl+F asks the shell page for its find bar.
    EXPECT_TRUE(plat.tecla_livre(tecla_de('F', kCtrl)));
    EXPECT_EQ(ultimo("atalho-da-aba"), std::string(R"({"rotulo":")") + kAba + R"(","atalho":"buscar"})");
    auto r = chamar("aba_buscar", std::string(R"({"rotulo":")") + kAba + R"(","texto":"gato"})");
    ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
    // The count is answered later, not within the command, so the pending work has to run before
    // the event is looked at.
    plat.processar();
    const auto estado = [&](int atual, int total) {
        return std::string(R"({"rotulo":")") + kAba + R"(","aberta":true,"texto":"gato","atual":)" + std::to_string(atual) +
               R"(,"total":)" + std::to_string(total) + "}";
    };
    EXPECT_EQ(ultimo("aba-busca"), estado(1, 3));
    // In the page: F3 and Ctrl+G step forward, Shift+F3 back, round at both ends.
    struct Passo {
        TeclaWebview t;
        int atual;
    };
    // Each step starts where the last one ended, from match 1: 2, 3, round to 1, back round to 3,
    // then 2. Changing or reordering a row shifts the expected position of the rows after it.
    for (const Passo& p : {Passo{tecla_de(tecla::kF3), 2}, Passo{tecla_de('G', kCtrl), 3}, Passo{tecla_de(tecla::kF3), 1},
                           Passo{tecla_de(tecla::kF3, kShift), 3}, Passo{tecla_de('G', kCtrlShift), 2}}) {
        EXPECT_TRUE(plat.tecla_livre(p.t));
        plat.processar();
        EXPECT_EQ(ultimo("aba-busca"), estado(p.atual, 3));
    }
    // From the bar: Enter and Shift+Enter are steps of the same text.
    r = chamar("aba_buscar", std::string(R"({"rotulo":")") + kAba + R"(","texto":"gato","passo":"anterior"})");
    ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
    plat.processar();
    EXPECT_EQ(ultimo("aba-busca"), estado(1, 3));
    // Esc in the page closes the find: the marks go and the shell page hears it.
    EXPECT_TRUE(plat.tecla_livre(tecla_de(tecla::kEsc)));
    EXPECT_FALSE(plat.webview(kAba)->busca_marcada);
    EXPECT_EQ(ultimo("aba-busca"), std::string(R"({"rotulo":")") + kAba + R"(","aberta":false,"texto":"","atual":0,"total":0})");
    EXPECT_FALSE(plat.tecla_livre(tecla_de(tecla::kEsc))) << "closed, Esc is the page's again";
    // F3 with no find open asks for the bar again.
    EXPECT_TRUE(plat.tecla_livre(tecla_de(tecla::kF3)));
    EXPECT_EQ(ultimo("atalho-da-aba"), std::string(R"({"rotulo":")") + kAba + R"(","atalho":"buscar"})");
}

TEST_F(Navegador, OnlyTheLatestTextsAnswerCountsAndNoMatchIsNoneOfNone) {
    criar_aba(kAba, "https://a.exemplo/");
    plat.ajustar_webview(kAba, [](auto& w) { w.texto_pagina = "ga gat gato"; });
    // The user types faster than the engine answers: "ga" is answered after "gat" was asked (the test thread is the
    // main thread: both go before the loop runs again).
    ASSERT_TRUE(abas::aba_buscar(app, kAba, "ga", abas::PassoBusca::nenhum));
    ASSERT_TRUE(abas::aba_buscar(app, kAba, "gat", abas::PassoBusca::nenhum));
    plat.processar();
    // One event for two searches: the answer to "ga" is dropped, not sent first and corrected
    // afterwards. With both sent, the bar would flash the count of a text the user has already
    // changed.
    ASSERT_EQ(payloads("aba-busca").size(), 1u);
    EXPECT_EQ(ultimo("aba-busca"), std::string(R"({"rotulo":")") + kAba + R"(","aberta":true,"texto":"gat","atual":1,"total":2})");
    ASSERT_EQ(chamar("aba_buscar", std::string(R"({"rotulo":")") + kAba + R"(","texto":"cachorro"})").tipo, Tipo::json);
    plat.processar();
    EXPECT_EQ(ultimo("aba-busca"),
              std::string(R"({"rotulo":")") + kAba + R"(","aberta":true,"texto":"cachorro","atual":0,"total":0})");
    // A step through a text with no match stays at none of none.
    EXPECT_TRUE(plat.tecla_livre(tecla_de(tecla::kF3)));
    plat.processar();
    EXPECT_EQ(ultimo("aba-busca"),
              std::string(R"({"rotulo":")") + kAba + R"(","aberta":true,"texto":"cachorro","atual":0,"total":0})");
    // An empty text takes the marks off and counts nothing; the bar stays open.
    ASSERT_EQ(chamar("aba_buscar", std::string(R"({"rotulo":")") + kAba + R"(","texto":""})").tipo, Tipo::json);
    EXPECT_FALSE(plat.webview(kAba)->busca_marcada);
    EXPECT_EQ(ultimo("aba-busca"), std::string(R"({"rotulo":")") + kAba + R"(","aberta":true,"texto":"","atual":0,"total":0})");
}

// Two ways an answer can come too late: the find was closed while it was on its way, or the tab
// itself was gone.
TEST_F(Navegador, AnAnswerAfterTheFindClosedOrTheTabWentIsDropped) {
    criar_aba(kAba, "https://a.exemplo/");
    plat.ajustar_webview(kAba, [](auto& w) { w.texto_pagina = "gato"; });
    ASSERT_EQ(chamar("aba_buscar", std::string(R"({"rotulo":")") + kAba + R"(","texto":"gato"})").tipo, Tipo::json);
    ASSERT_EQ(chamar("aba_buscar_fechar", std::string(R"({"rotulo":")") + kAba + R"("})").tipo, Tipo::json);
    // The answer to the search is still pending when the close is sent. After it arrives the last
    // event has to be the closed state; otherwise the bar would open again by itself.
    plat.processar();
    EXPECT_EQ(ultimo("aba-busca"), std::string(R"({"rotulo":")") + kAba + R"(","aberta":false,"texto":"","atual":0,"total":0})");
    ASSERT_EQ(chamar("aba_buscar", std::string(R"({"rotulo":")") + kAba + R"(","texto":"gato"})").tipo, Tipo::json);
    ASSERT_TRUE(plat.webviews().fechar(kAba));
    // Counted after the tab is closed and before the loop runs, so whatever the closing itself
    // emits is left out and just the late answer could change the number.
    const auto antes = payloads("aba-busca").size();
    plat.processar();
    EXPECT_EQ(payloads("aba-busca").size(), antes);
}

TEST_F(Navegador, TheShellPagesCommandsNameTheTabAndTheAction) {
    criar_aba(kAba, "https://a.exemplo/");
    struct Caso {
        const char* nome;
        // Owned strings, because the bodies are put together at run time from the shared `aba`
        // fragment.
        std::string comando, corpo;
        Tipo tipo;
        const char* texto;
    };
    const std::string aba = std::string(R"("rotulo":")") + kAba + "\"";
    // The rows run in order on one tab, and their effects add up for the checks after the loop. A
    // command that succeeds without a value answers the JSON null. The row for "main" is refused
    // although that webview exists, so finding a webview by its label is not enough to make it a
    // tab.
    const Caso casos[] = {
        {"reload without the cache", "aba_acao", "{" + aba + R"(,"acao":"recarregar-sem-cache"})", Tipo::json, "null"},
        {"zoom in", "aba_acao", "{" + aba + R"(,"acao":"zoom-mais"})", Tipo::json, "null"},
        {"print", "aba_acao", "{" + aba + R"(,"acao":"imprimir"})", Tipo::json, "null"},
        {"unknown action", "aba_acao", "{" + aba + R"(,"acao":"explodir"})", Tipo::erro, "ação desconhecida"},
        {"no such tab", "aba_acao", R"({"rotulo":"site-0-0000","acao":"recarregar"})", Tipo::erro, "aba não encontrada"},
        {"the shell page is no tab", "aba_acao", R"({"rotulo":"main","acao":"zoom-mais"})", Tipo::erro, "aba não encontrada"},
        {"unknown step", "aba_buscar", "{" + aba + R"(,"texto":"a","passo":"lado"})", Tipo::erro, "passo desconhecido"},
        {"find in no tab", "aba_buscar", R"({"rotulo":"site-0-0000","texto":"a"})", Tipo::erro, "aba não encontrada"},
        {"close in no tab", "aba_buscar_fechar", R"({"rotulo":"site-0-0000"})", Tipo::erro, "aba não encontrada"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = chamar(c.comando, c.corpo);
        EXPECT_EQ(r.tipo, c.tipo);
        EXPECT_EQ(r.texto, c.texto);
    }
    // The totals match the three accepted actions exactly: one reload, one zoom step to 1.1, one
    // print. So the refused rows did nothing besides answering with an error.
    EXPECT_EQ(plat.webview(kAba)->recargas, std::vector<std::string>{"sem_cache"});
    EXPECT_DOUBLE_EQ(zoom(kAba), 1.1);
    EXPECT_EQ(plat.webview(kAba)->impressoes, 1);
    EXPECT_DOUBLE_EQ(plat.webview("main")->zoom, 1.0);
}

TEST_F(Navegador, TheShellPageHearsWhetherTheTabCanGoBackAndForward) {
    criar_aba(kAba, "https://a.exemplo/");
    // The event carries no answer of its own: the two flags sent on have to be read from the
    // webview's history. With one address visited, both are false.
    plat.evento_de_webview(EventoWebview{EventoWebview::Tipo::historico, kAba, false});
    EXPECT_EQ(ultimo("aba-historico"), std::string(R"({"rotulo":")") + kAba + R"(","voltar":false,"avancar":false})");
    ir(kAba, "https://a.exemplo/2");
    plat.evento_de_webview(EventoWebview{EventoWebview::Tipo::historico, kAba, false});
    EXPECT_EQ(ultimo("aba-historico"), std::string(R"({"rotulo":")") + kAba + R"(","voltar":true,"avancar":false})");
    // Going back from the second address to the first swaps the flags: nothing is left behind it
    // and one entry lies ahead.
    EXPECT_TRUE(plat.tecla(tecla_de(tecla::kEsquerda, kAlt)));
    plat.evento_de_webview(EventoWebview{EventoWebview::Tipo::historico, kAba, false});
    EXPECT_EQ(ultimo("aba-historico"), std::string(R"({"rotulo":")") + kAba + R"(","voltar":false,"avancar":true})");
    // Not a tab of this module: nothing.
    const auto antes = payloads("aba-historico").size();
    plat.evento_de_webview(EventoWebview{EventoWebview::Tipo::historico, "main", false});
    // The count is compared, since the last payload would still be the tab's own and look right
    // even if an event for "main" had gone out earlier.
    EXPECT_EQ(payloads("aba-historico").size(), antes);
}

}  // namespace teste_navegador
