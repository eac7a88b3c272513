// Site tabs on the fake back end: creation with its scripts, the tab commands, the slide, and the handlers that
// turn messages, events, keys and new-window requests into the shell page's events.
#include "../comum/app_falsa.hpp"

#include "abas/comandos.hpp"
#include "abas/estado.hpp"
#include "abas/limite.hpp"
#include "abas/mensagens.hpp"
#include "abas/scripts.hpp"
#include "abas/visitas.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "historico/historico.hpp"
#include "lib/processo.hpp"
#include "profundidade/fotos_nas_abas.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using namespace qel;
using plataforma::EventoWebview;
using plataforma::TeclaWebview;
using Tipo = plataforma::falsa::Recebido::Tipo;

constexpr const char* kAba = "site-1700000000000-abcd";

struct Abas : testes::AppFalsa {
    void SetUp() override {
        AppFalsa::SetUp();
        ::unsetenv("QEL_TESTE_LOG");
        abas::mensagens_instalar(app);
    }
    void TearDown() override {
        ::unsetenv("QEL_TESTE_LOG");
        AppFalsa::TearDown();
    }
    plataforma::falsa::Recebido criar_aba(const std::string& rotulo = kAba, const std::string& extra = "",
                                          const std::string& url = "https://exemplo.com/") {
        return chamar("aba_criar", R"({"rotulo":")" + rotulo + R"(","url":")" + url + R"(","x":-20000,"y":-20000,"largura":800,"altura":600)" +
                                       extra + "}");
    }
    void aba_pronta(const std::string& rotulo = kAba, const std::string& extra = "") {
        criar_principal();
        const auto r = criar_aba(rotulo, extra);
        ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
    }
    std::vector<plataforma::falsa::EventoEmitido> eventos(std::string_view nome) const {
        std::vector<plataforma::falsa::EventoEmitido> out;
        for (auto& e : plat.eventos_emitidos())
            if (e.nome == nome) out.push_back(e);
        return out;
    }
    std::vector<std::string> linhas(std::string_view prefixo) const {
        std::vector<std::string> out;
        for (auto& l : plat.registro())
            if (l.starts_with(prefixo)) out.push_back(l);
        return out;
    }
    std::vector<std::string> scripts_executados(const std::string& rotulo = kAba) const { return plat.webview(rotulo)->scripts_executados; }
};

// ---- creation ----

TEST_F(Abas, CreatesAChildOfMainWithTheFiveScriptsInOrder) {
    aba_pronta();
    const auto w = plat.webview(kAba);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->janela, "main");
    EXPECT_FALSE(w->opcoes.interna);
    EXPECT_FALSE(w->opcoes.privada);
    EXPECT_FALSE(w->opcoes.fundo.has_value()) << "no cor: the engine's default background";
    ASSERT_TRUE(w->opcoes.area);
    EXPECT_EQ(w->opcoes.area->x, -20000);
    EXPECT_EQ(w->opcoes.area->largura, 800);
    const auto& s = w->opcoes.scripts_iniciais;
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0], abas::ativo_texto("qel-cor.js"));
    EXPECT_EQ(s[1], abas::ativo_texto("qel-sites.js"));
    EXPECT_EQ(s[2], abas::ativo_texto("sites/rolagem.js"));
    EXPECT_EQ(s[3], abas::script_antecipar());
    EXPECT_EQ(s[3], abas::ativo_texto("sites/antecipar.js"));
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_FALSE(s[i].empty()) << "script " << i;
    EXPECT_EQ(s[4], R"(window.__QEL3D_CFG = {"ligado":false,"forca":0,"definido":false,"modo":false,"depurar":false};)" "\n" +
                        abas::ativo_texto("qel3d.js"));
}

TEST_F(Abas, LiteModeEmptiesOnlyThePrefetchScriptAndTheTestLogAddsTheSixth) {
    processo(app).modo_lite = true;
    processo(app).tres_d_recurso = true;
    processo(app).tres_d_ligado = true;
    const auto log = dir / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);
    aba_pronta();
    processo(app).tres_d_recurso = false;
    const auto w = plat.webview(kAba);
    const auto& s = w->opcoes.scripts_iniciais;
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[3], "");
    EXPECT_TRUE(s[4].starts_with(R"(window.__QEL3D_CFG = {"ligado":true,"forca":0,"definido":false,"modo":true,"depurar":true};)")) << s[4];
    EXPECT_EQ(s[5], abas::ativo_texto("sites/teste.js"));
    std::ifstream in(log);
    const std::string texto{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(texto.find(std::string(kAba) + " criar: pedido (https://exemplo.com/)\n"), std::string::npos) << texto;
    EXPECT_LT(texto.find("criar: pedido"), texto.find(std::string(kAba) + " criar: aba criada\n"));
}

TEST_F(Abas, ColourAnonymousAndThemeReachTheWebview) {
    aba_pronta(kAba, R"(,"cor":[0,0,0],"anonima":true,"escuro":false)");
    const auto w = plat.webview(kAba);
    ASSERT_TRUE(w->opcoes.fundo);
    EXPECT_EQ(*w->opcoes.fundo, (plataforma::CorFundo{0, 0, 0}));
    EXPECT_TRUE(w->opcoes.privada);
    // The theme is set before the tab exists, so its pages start with the app's scheme.
    const auto r = plat.registro();
    const auto tema = std::find(r.begin(), r.end(), "janelas.tema claro");
    const auto criar = std::find_if(r.begin(), r.end(), [](auto& l) { return l.starts_with(std::string("webview.criar ") + kAba); });
    ASSERT_NE(tema, r.end());
    EXPECT_LT(tema, criar);
    EXPECT_EQ(plat.tema(), plataforma::Janelas::Tema::claro);
}

// Every new tab sends the theme: setting it again, even to the same value, made GTK re-read its style sheets.
TEST_F(Abas, TheThemeReachesTheWindowsOnlyWhenItChanges) {
    struct Passo {
        const char* rotulo;
        const char* escuro;
    };
    constexpr Passo kPassos[] = {
        {"site-1700000000001-a", "false"}, {"site-1700000000002-b", "false"}, {"site-1700000000003-c", "true"},
        {"site-1700000000004-d", "true"},  {"site-1700000000005-e", "false"},
    };
    criar_principal();
    for (const auto& p : kPassos) {
        SCOPED_TRACE(p.rotulo);
        const auto r = criar_aba(p.rotulo, std::string(R"(,"escuro":)") + p.escuro);
        ASSERT_EQ(r.tipo, Tipo::json) << r.texto;
    }
    std::vector<std::string> temas;
    for (const auto& l : plat.registro())
        if (l.starts_with("janelas.tema ")) temas.push_back(l);
    EXPECT_EQ(temas, (std::vector<std::string>{"janelas.tema claro", "janelas.tema escuro", "janelas.tema claro"}));
    EXPECT_EQ(plat.tema(), plataforma::Janelas::Tema::claro);
}

TEST_F(Abas, NoThemeGivenLeavesTheThemeAlone) {
    aba_pronta();
    EXPECT_FALSE(plat.tema().has_value());
}

TEST_F(Abas, MissingMainFailsAndAPrimedMarkStays) {
    const auto r = criar_aba(kAba, R"(,"engatilhada":true)");
    EXPECT_EQ(r.tipo, Tipo::erro);
    EXPECT_EQ(r.texto, "janela principal não encontrada");
    EXPECT_TRUE(abas::estado(app).eh_engatilhada(kAba));
    EXPECT_FALSE(plat.webview(kAba));
}

TEST_F(Abas, ArgumentErrorsComeFromTheDispatcher) {
    criar_principal();
    const auto cor = chamar("aba_criar", R"({"rotulo":"site-1","url":"https://a.b/","x":0,"y":0,"largura":1,"altura":1,"cor":[0,0,256]})");
    EXPECT_EQ(cor.tipo, Tipo::erro);
    EXPECT_NE(cor.texto.find("`cor`"), std::string::npos) << cor.texto;
    const auto falta = chamar("aba_criar", R"({"rotulo":"site-1","url":"https://a.b/","x":0,"y":0,"largura":1})");
    EXPECT_NE(falta.texto.find("altura"), std::string::npos) << falta.texto;
}

TEST_F(Abas, OnlyWebAddressesAboutBlankAndOfficePagesOpenInATab) {
    criar_principal();
    struct Caso {
        const char* url;
        bool abre;
        const char* erro;
    };
    const Caso casos[] = {
        {"https://exemplo.com/", true, ""},
        {"HTTP://Exemplo.com/a?b", true, ""},
        {"about:blank", true, ""},
        {"qel://app/office/index.html", true, ""},
        {"exemplo.com", false, "URL inválida: endereço relativo sem base"},
        {"file:///etc/passwd", false, "uma aba só abre endereços http e https, about:blank e as páginas de escritório do Qel, não file:"},
        {"httpx://exemplo.com/", false, "não httpx:"},
        {"javascript:alert(1)", false, "não javascript:"},
        {"qel://app/index.html", false, "não qel:"},
        {"about:config", false, "não about:"},
        {"https://", false, "URL inválida"},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.url);
        const std::string rotulo = "site-" + std::to_string(++n) + "-0000";
        const auto r = criar_aba(rotulo, "", c.url);
        EXPECT_EQ(r.tipo == Tipo::json, c.abre) << r.texto;
        EXPECT_EQ(plat.webview(rotulo).has_value(), c.abre);
        if (!c.abre) {
            EXPECT_NE(r.texto.find(c.erro), std::string::npos) << r.texto;
        }
    }
}

TEST_F(Abas, ALabelInUseIsRefusedAndTheFirstTabKept) {
    aba_pronta();
    const auto r = criar_aba(kAba, "", "https://outro.com/");
    EXPECT_EQ(r.tipo, Tipo::erro);
    EXPECT_EQ(plat.webview(kAba)->url, "https://exemplo.com/");
}

TEST_F(Abas, BlockListAndDownloadHooksRunAfterCreation) {
    std::vector<std::string> chamadas;
    abas::estado(app).ganchos_alterar([&](abas::Ganchos& g) {
        g.bloqueio_instalar = [&](const std::string& r, const std::string& u) { chamadas.push_back("bloqueio " + r + " " + u); };
        g.download_instalar = [&](const std::string& r) { chamadas.push_back("download " + r); };
    });
    aba_pronta();
    EXPECT_EQ(chamadas, (std::vector<std::string>{std::string("bloqueio ") + kAba + " https://exemplo.com/", std::string("download ") + kAba}));
    ::setenv("QEL_SEM_BLOQUEIO", "", 1);
    chamadas.clear();
    EXPECT_EQ(criar_aba("site-2-0000").tipo, Tipo::json);
    ::unsetenv("QEL_SEM_BLOQUEIO");
    EXPECT_EQ(chamadas, (std::vector<std::string>{"download site-2-0000"}));
}

// ---- synchronous tab commands ----

TEST_F(Abas, EveryTabCommandFailsForAnUnknownLabel) {
    criar_principal();
    const std::pair<const char*, const char*> casos[] = {
        {"aba_dormir", R"({"rotulo":"x","dormir":true})"},
        {"aba_voltar", R"({"label":"x"})"},
        {"aba_avancar", R"({"label":"x"})"},
        {"aba_recarregar", R"({"label":"x"})"},
        {"aba_url", R"({"label":"x"})"},
        {"aba_texto", R"({"rotulo":"x","senha":"s"})"},
        {"aba_lingua", R"({"rotulo":"x","senha":"s"})"},
        {"aba_alvos", R"({"rotulo":"x","senha":"s"})"},
        {"aba_traduzir", R"({"rotulo":"x","senha":"s"})"},
        {"aba_traducao_aplicar", R"({"rotulo":"x","itens":[]})"},
        {"aba_traducao_original", R"({"rotulo":"x"})"},
        {"aba_preencher", R"({"rotulo":"x","texto":"t"})"},
        {"aba_disparar", R"({"rotulo":"x","url":"https://a.b/","texto":null})"},
        {"aba_devtools", R"({"rotulo":"x"})"},
        {"aba_deslizar", R"({"rotulo":"x","x":76,"deY":44,"ateY":6,"largura":800,"altura":600,"ms":260})"},
    };
    for (const auto& [nome, corpo] : casos) {
        SCOPED_TRACE(nome);
        const auto r = chamar(nome, corpo);
        EXPECT_EQ(r.tipo, Tipo::erro);
        EXPECT_EQ(r.texto, "aba não encontrada");
    }
    EXPECT_EQ(chamar("webviews_empilhar", R"({"rotulos":["x","y"]})").tipo, Tipo::json) << "unknown labels are skipped";
}

TEST_F(Abas, NavigationCommandsTakeLabelAndTheOthersRotulo) {
    aba_pronta();
    const auto voltar = chamar("aba_voltar", std::string(R"({"rotulo":")") + kAba + "\"}");
    EXPECT_EQ(voltar.tipo, Tipo::erro);
    EXPECT_NE(voltar.texto.find("`label`"), std::string::npos) << voltar.texto;
    const auto dormir = chamar("aba_dormir", std::string(R"({"label":")") + kAba + R"(","dormir":true})");
    EXPECT_NE(dormir.texto.find("`rotulo`"), std::string::npos) << dormir.texto;
    EXPECT_EQ(chamar("aba_voltar", std::string(R"({"label":")") + kAba + "\"}").tipo, Tipo::json);
    EXPECT_EQ(chamar("aba_avancar", std::string(R"({"label":")") + kAba + "\"}").tipo, Tipo::json);
    EXPECT_EQ(chamar("aba_recarregar", std::string(R"({"label":")") + kAba + "\"}").tipo, Tipo::json);
    EXPECT_EQ(scripts_executados(), (std::vector<std::string>{"history.back()", "history.forward()", "location.reload()"}));
    const auto url = chamar("aba_url", std::string(R"({"label":")") + kAba + "\"}");
    EXPECT_EQ(url.texto, R"("https://exemplo.com/")");
}

// A request value or a text from the caller can never end its string and run in the site.
TEST_F(Abas, CallerValuesEnterScriptsAsJsonStringLiterals) {
    aba_pronta();
    const std::string hostil = R"(x');alert(1);('"\
</script>)";
    const std::string literal = abas::json_literal(hostil);
    EXPECT_EQ(literal, R"("x');alert(1);('\"\\\n</script>")");
    const auto corpo = [&](const char* chave) {
        return std::string(R"({"rotulo":")") + kAba + R"(",")" + chave + R"(":)" + base::json_texto(base::Json(hostil)) + "}";
    };
    ASSERT_EQ(chamar("aba_texto", corpo("senha")).tipo, Tipo::json);
    ASSERT_EQ(chamar("aba_lingua", corpo("senha")).tipo, Tipo::json);
    ASSERT_EQ(chamar("aba_alvos", corpo("senha")).tipo, Tipo::json);
    ASSERT_EQ(chamar("aba_traduzir", corpo("senha")).tipo, Tipo::json);
    ASSERT_EQ(chamar("aba_preencher", corpo("texto")).tipo, Tipo::json);
    const auto s = scripts_executados();
    ASSERT_EQ(s.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NE(s[i].find("const senha = " + literal + ";"), std::string::npos) << i;
    EXPECT_NE(s[4].find("const texto = " + literal + ";"), std::string::npos);
    for (const auto& x : s) {
        EXPECT_EQ(x.find("__SENHA__"), std::string::npos);
        EXPECT_EQ(x.find(hostil), std::string::npos) << "the raw value reached the script";
    }
    EXPECT_EQ(literal.find('\n'), std::string::npos);
}

TEST_F(Abas, TranslationApplyAndRestoreScripts) {
    aba_pronta();
    ASSERT_EQ(chamar("aba_traducao_aplicar", std::string(R"({"rotulo":")") + kAba + R"(","itens":[[1,"olá"],[18446744073709551615,""]]})").tipo,
              Tipo::json);
    ASSERT_EQ(chamar("aba_traducao_original", std::string(R"({"rotulo":")") + kAba + "\"}").tipo, Tipo::json);
    const auto s = scripts_executados();
    EXPECT_EQ(s[0], R"((() => { const t = window[Symbol.for('qel.traducao')]; if (t) t.aplicar([[1,"olá"],[18446744073709551615,""]]); })();)");
    EXPECT_EQ(s[1], "(() => { const t = window[Symbol.for('qel.traducao')]; if (t) t.original(); })();");
    const auto ruim = chamar("aba_traducao_aplicar", std::string(R"({"rotulo":")") + kAba + R"(","itens":[[-1,"a"]]})");
    EXPECT_EQ(ruim.tipo, Tipo::erro);
    EXPECT_NE(ruim.texto.find("`itens`"), std::string::npos);
}

TEST_F(Abas, UnserialisableItemsApplyAnEmptyList) {
    EXPECT_EQ(abas::traducao_script_aplicar({{1, std::string("\xff")}}),
              "(() => { const t = window[Symbol.for('qel.traducao')]; if (t) t.aplicar([]); })();");
}

TEST_F(Abas, FiringAPrimedTab) {
    aba_pronta(kAba, R"(,"engatilhada":true)");
    auto& est = abas::estado(app);
    ASSERT_TRUE(est.eh_engatilhada(kAba));
    // An address that does not parse fails, but the tab has left the primed list and shows the text.
    const auto ruim = chamar("aba_disparar", std::string(R"({"rotulo":")") + kAba + R"(","url":"sem esquema","texto":"gatos \"pretos\""})");
    EXPECT_EQ(ruim.tipo, Tipo::erro);
    EXPECT_EQ(ruim.texto, "URL inválida: endereço relativo sem base");
    EXPECT_FALSE(est.eh_engatilhada(kAba));
    ASSERT_EQ(scripts_executados().size(), 1u);
    EXPECT_EQ(scripts_executados()[0],
              "(() => { const c = document.querySelector('textarea[name=q], input[name=q], textarea, input[type=search]'); if (c) { c.value = "
              "\"gatos \\\"pretos\\\"\"; c.blur(); } })();");
    // With texto null it only navigates.
    ASSERT_EQ(chamar("aba_disparar", std::string(R"({"rotulo":")") + kAba + R"(","url":"https://busca.example/?q=a","texto":null})").tipo,
              Tipo::json);
    EXPECT_EQ(scripts_executados().size(), 1u);
    EXPECT_EQ(plat.webview(kAba)->url, "https://busca.example/?q=a");
    EXPECT_EQ(chamar("aba_disparar", std::string(R"({"rotulo":")") + kAba + R"(","url":"file:///etc/passwd"})").tipo, Tipo::erro);
}

TEST_F(Abas, SleepHidesLowersAndSuspendsUnlessAudioPlays) {
    aba_pronta();
    const std::string corpo = std::string(R"({"rotulo":")") + kAba + R"(","dormir":)";
    plat.ajustar_webview(kAba, [](auto& w) { w.tocando_audio = true; });
    ASSERT_EQ(chamar("aba_dormir", corpo + "true}").tipo, Tipo::json);
    auto w = plat.webview(kAba);
    EXPECT_FALSE(w->dormindo);
    EXPECT_FALSE(w->suspensa);
    EXPECT_EQ(w->memoria, plataforma::NivelMemoria::normal);
    plat.ajustar_webview(kAba, [](auto& w) { w.tocando_audio = false; });
    ASSERT_EQ(chamar("aba_dormir", corpo + "true}").tipo, Tipo::json);
    ASSERT_EQ(chamar("aba_dormir", corpo + "false}").tipo, Tipo::json);
    const std::string r(kAba);
    EXPECT_EQ(linhas("webview.dormir").size() + linhas("webview.memoria_alvo").size() + linhas("webview.suspender").size() +
                  linhas("webview.retomar").size(),
              6u);
    std::vector<std::string> ordem;
    for (const auto& l : plat.registro())
        if (l.starts_with("webview.dormir") || l.starts_with("webview.memoria_alvo") || l.starts_with("webview.suspender") ||
            l.starts_with("webview.retomar"))
            ordem.push_back(l);
    EXPECT_EQ(ordem, (std::vector<std::string>{"webview.dormir " + r + " sim", "webview.memoria_alvo " + r + " baixo", "webview.suspender " + r,
                                               "webview.retomar " + r, "webview.memoria_alvo " + r + " normal", "webview.dormir " + r + " não"}));
}

// A woken tab is brought back where its page last said it was scrolled to; a new document forgets the old one's place.
TEST_F(Abas, WakingBringsTheTabBackWhereItsDocumentWasLastReportedScrolled) {
    aba_pronta();
    const std::string r(kAba);
    const std::string corpo = R"({"rotulo":")" + r + R"(","dormir":)";
    const auto dormir_e_acordar = [&] {
        ASSERT_EQ(chamar("aba_dormir", corpo + "true}").tipo, Tipo::json);
        ASSERT_EQ(chamar("aba_dormir", corpo + "false}").tipo, Tipo::json);
    };
    struct Caso {
        const char* nome;
        std::vector<std::string> mensagens;  // what the page posts before the sleep
        bool documento_novo;                 // a new document arrives after them
        std::optional<std::int64_t> rolagem;
    };
    const Caso casos[] = {
        {"never scrolled", {}, false, std::nullopt},
        {"the last report counts", {"qel-rolagem:desce:640", "qel-rolagem:desce:1900", "qel-rolagem:sobe:1210"}, false, 1210},
        {"a report that is no number reads as the top", {"qel-rolagem:desce:muito"}, false, 0},
        {"a new document forgets the old one's place", {"qel-rolagem:desce:880"}, true, std::nullopt},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const auto& m : c.mensagens) plat.mensagem_de_site(r, m, "https://exemplo.com/");
        if (c.documento_novo) plat.evento_de_webview({EventoWebview::Tipo::conteudo_chegando, r, false});
        const auto antes = linhas("webview.retomar").size();
        dormir_e_acordar();
        const auto retomar = linhas("webview.retomar");
        ASSERT_EQ(retomar.size(), antes + 1);
        EXPECT_EQ(retomar.back(), "webview.retomar " + r + (c.rolagem ? " rolagem " + std::to_string(*c.rolagem) : ""));
        EXPECT_EQ(plat.webview(r)->rolagem_ao_acordar, c.rolagem);
        plat.evento_de_webview({EventoWebview::Tipo::conteudo_chegando, r, false});  // the woken page's new document
    }
    // A tab that is not asleep is left where it is.
    plat.mensagem_de_site(r, "qel-rolagem:desce:300", "https://exemplo.com/");
    dormir_e_acordar();
    EXPECT_EQ(plat.webview(r)->rolagem_ao_acordar, 300);
    plat.mensagem_de_site(r, "qel-rolagem:desce:500", "https://exemplo.com/");
    ASSERT_EQ(chamar("aba_dormir", corpo + "false}").tipo, Tipo::json);
    EXPECT_EQ(plat.webview(r)->rolagem_ao_acordar, 300);
    EXPECT_FALSE(plat.webview(r)->suspensa);
}

TEST_F(Abas, StackingRaisesInListOrderAndSkipsUnknownLabels) {
    criar_principal();
    for (const char* r : {"site-a", "site-b", "site-c"}) ASSERT_EQ(criar_aba(r).tipo, Tipo::json);
    ASSERT_EQ(chamar("webviews_empilhar", R"({"rotulos":["site-c","nenhuma","site-a"]})").tipo, Tipo::json);
    EXPECT_EQ(plat.pilha("main"), (std::vector<std::string>{"site-b", "site-c", "site-a"}));
    ASSERT_EQ(chamar("webviews_empilhar", R"({"rotulos":["site-a","site-b"]})").tipo, Tipo::json);
    EXPECT_EQ(plat.pilha("main"), (std::vector<std::string>{"site-c", "site-a", "site-b"}));
}

TEST_F(Abas, DevtoolsAndTheme) {
    aba_pronta();
    ASSERT_EQ(chamar("aba_devtools", std::string(R"({"rotulo":")") + kAba + "\"}").tipo, Tipo::json);
    EXPECT_TRUE(plat.webview(kAba)->ferramentas);
    EXPECT_EQ(chamar("tema_definir", R"({"escuro":true})").texto, "null");
    EXPECT_EQ(plat.tema(), plataforma::Janelas::Tema::escuro);
    EXPECT_EQ(chamar("tema_definir", R"({"escuro":false})").texto, "null");
    EXPECT_EQ(plat.tema(), plataforma::Janelas::Tema::claro);
}

// ---- the slide ----

struct Deslizar : Abas {
    // Runs the command while moving the fake clock one step each time the slide waits.
    std::vector<std::pair<long, double>> deslizar(std::uint64_t ms, double de_y, double ate_y, long passo_ms = 8) {
        const auto r = plat.chamar("aba_deslizar", std::string(R"({"rotulo":")") + kAba + R"(","x":76,"deY":)" + std::to_string(de_y) +
                                                       R"(,"ateY":)" + std::to_string(ate_y) + R"(,"largura":1204,"altura":794,"ms":)" +
                                                       std::to_string(ms) + "}");
        long agora = 0;
        std::vector<std::pair<long, double>> posicoes;
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::size_t avancos = 0;
        while (!r.chegou() && std::chrono::steady_clock::now() < prazo) {
            plat.processar();
            // One step at a time: the clock moves only once the slide has placed the tab for the last step and
            // gone back to waiting.
            if (relogio.dormindo() == 1 && linhas(std::string("webview.posicionar ") + kAba).size() == avancos + 1) {
                relogio.avancar(std::chrono::milliseconds(passo_ms));
                agora += passo_ms;
                ++avancos;
            } else {
                std::this_thread::yield();
            }
        }
        plat.processar();
        EXPECT_TRUE(r.chegou());
        for (const auto& l : linhas(std::string("webview.posicionar ") + kAba)) {
            const auto v = l.substr(l.find(',') + 1);
            posicoes.emplace_back(agora, std::stod(v));
        }
        EXPECT_EQ(r.valor()->texto, "null");
        return posicoes;
    }
};

TEST_F(Deslizar, FollowsTheEaseOutCurveAndEndsExactlyAtTheTarget) {
    aba_pronta();
    const auto p = deslizar(260, 44, 6, 10);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(linhas(std::string("webview.redimensionar ") + kAba), (std::vector<std::string>{std::string("webview.redimensionar ") + kAba + " 1204x794"}));
    EXPECT_DOUBLE_EQ(p.front().second, 44);
    EXPECT_DOUBLE_EQ(p.back().second, 6);
    // 27 ticks of 10 ms: 0, 10, ..., 260.
    ASSERT_EQ(p.size(), 27u);
    EXPECT_DOUBLE_EQ(p[13].second, 44 + (6 - 44) * 0.875) << "130 ms of 260";
    for (std::size_t i = 1; i < p.size(); ++i) EXPECT_LE(p[i].second, p[i - 1].second);
    EXPECT_DOUBLE_EQ(abas::deslizar_posicao(44, 6, 130, 260), 44 + (6 - 44) * 0.875);
}

TEST_F(Deslizar, ZeroMillisecondsIsOneTick) {
    aba_pronta();
    const auto p = deslizar(0, 44, 6);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_DOUBLE_EQ(p[0].second, 44);
    EXPECT_DOUBLE_EQ(p[1].second, 6);
}

TEST_F(Deslizar, ALateTickJumpsToWhereTheClockSays) {
    aba_pronta();
    const auto p = deslizar(100, 0, 100, 60);
    ASSERT_EQ(p.size(), 3u);  // 0, 60, then past the end
    EXPECT_DOUBLE_EQ(p[1].second, abas::deslizar_posicao(0, 100, 60, 100));
    EXPECT_DOUBLE_EQ(p[2].second, 100);
}

TEST_F(Deslizar, ATabClosedDuringTheSlideStillSucceeds) {
    aba_pronta();
    const auto r = plat.chamar("aba_deslizar", std::string(R"({"rotulo":")") + kAba + R"(","x":0,"deY":0,"ateY":10,"largura":1,"altura":1,"ms":16})");
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool fechou = false;
    while (!r.chegou() && std::chrono::steady_clock::now() < prazo) {
        plat.processar();
        if (relogio.dormindo() == 1) {
            if (!fechou) fechou = plat.webviews().fechar(kAba);
            relogio.avancar(std::chrono::milliseconds(8));
        }
    }
    ASSERT_TRUE(r.chegou());
    EXPECT_EQ(r.valor()->texto, "null");
}

// ---- messages ----

TEST_F(Abas, EachMessageKindGivesItsEventAndPayload) {
    aba_pronta();
    const std::string r(kAba);
    const std::pair<std::string, std::pair<std::string, std::string>> casos[] = {
        {"qel-alvos:s:[]", {"aba-alvos", R"({"rotulo":")" + r + R"(","dados":"s:[]"})"}},
        {"qel-trad:", {"aba-trad", R"({"rotulo":")" + r + R"(","dados":""})"}},
        {"qel-texto:{\"a\":1}", {"aba-texto", R"({"rotulo":")" + r + R"(","dados":"{\"a\":1}"})"}},
        {"qel-lingua:s:{}", {"aba-lingua", R"({"rotulo":")" + r + R"(","dados":"s:{}"})"}},
        {"qel-clique", {"aba-clique", R"({"rotulo":")" + r + R"(","fase":""})"}},
        {"qel-pintou", {"aba-pronta", R"({"rotulo":")" + r + R"(","fase":"pintou"})"}},
        {"qel-rascunho:1", {"aba-rascunho", R"({"rotulo":")" + r + R"(","fase":"1"})"}},
        {"qel-chamada:0", {"aba-chamada", R"({"rotulo":")" + r + R"(","fase":"0"})"}},
        {"qel-rolagem:desce:-5", {"aba-rolou", R"({"rotulo":")" + r + R"(","desce":true,"y":-5})"}},
        {"qel-rolagem:sobe:abc", {"aba-rolou", R"({"rotulo":")" + r + R"(","desce":false,"y":0})"}},
    };
    for (const auto& [mensagem, esperado] : casos) {
        SCOPED_TRACE(mensagem);
        relogio.avancar(abas::kIntervaloEstado);  // a scroll report right after another would wait for its interval
        const auto antes = plat.eventos_emitidos().size();
        plat.mensagem_de_site(r, mensagem, "https://exemplo.com/");
        const auto e = plat.eventos_emitidos();
        ASSERT_EQ(e.size(), antes + 1);
        EXPECT_EQ(e.back().nome, esperado.first);
        EXPECT_EQ(e.back().payload, esperado.second);
        EXPECT_FALSE(e.back().janela.has_value()) << "every window listens";
    }
}

TEST_F(Abas, MessagesThatMustDoNothing) {
    aba_pronta();
    criar_webview("janela-site-0");
    const auto antes = plat.eventos_emitidos().size();
    plat.mensagem_de_site(kAba, "qel-clique!");
    plat.mensagem_de_site(kAba, "qel-teste:x");
    plat.mensagem_de_site(kAba, "qel-trad:" + std::string(plataforma::kMensagemSiteMaxima, 'a'));  // past 256 KiB
    plat.mensagem_de_site(kAba, "qel-trad:\xff\xfe");                                                  // not UTF-8
    plat.mensagem_de_site("main", "qel-clique");                                                       // not a site tab
    plat.mensagem_de_site("janela-site-0", "qel-clique");                                              // a popup
    plat.mensagem_de_site("site-desconhecida", "qel-clique");
    EXPECT_EQ(plat.eventos_emitidos().size(), antes);
    plat.mensagem_de_site(kAba, "qel-trad:" + std::string(plataforma::kMensagemSiteMaxima - 9, 'a'));  // exactly 256 KiB
    EXPECT_EQ(plat.eventos_emitidos().size(), antes + 1);
}

// Regression: every message of any site became an event at once, each a script run in every listening page, so
// a site posting in a loop kept the main thread and the shell page busy and the queues growing.
TEST_F(Abas, AFloodingSiteIsCoalescedBoundedAndLogged) {
    std::mutex trava_log;
    std::vector<std::string> log;
    base::log_capturar([&](std::string_view l) {
        std::lock_guard t(trava_log);
        log.emplace_back(l);
    });
    aba_pronta();
    ASSERT_EQ(criar_aba("site-normal").tipo, Tipo::json);
    const auto contar = [&](std::string_view nome, std::string_view rotulo) {
        std::size_t n = 0;
        for (const auto& e : eventos(nome)) n += e.payload.find("\"" + std::string(rotulo) + "\"") != std::string::npos;
        return n;
    };
    // 10,000 messages in one instant: scroll positions, the answer to one targets request over and over, clicks
    // and translation batches.
    for (int i = 0; i < 2500; ++i) {
        plat.mensagem_de_site(kAba, "qel-rolagem:desce:" + std::to_string(i));
        plat.mensagem_de_site(kAba, "qel-alvos:mao:[" + std::to_string(i) + "]");
        plat.mensagem_de_site(kAba, "qel-clique");
        plat.mensagem_de_site(kAba, "qel-trad:s:[[1,\"x\",0]]");
    }
    // The tab beside it is untouched by its neighbour's flood.
    plat.mensagem_de_site("site-normal", "qel-rolagem:desce:7");
    plat.mensagem_de_site("site-normal", "qel-clique");
    EXPECT_EQ(contar("aba-rolou", "site-normal"), 1u);
    EXPECT_EQ(contar("aba-clique", "site-normal"), 1u);
    // State: the first of each key went at once.
    EXPECT_EQ(contar("aba-rolou", kAba), 1u);
    EXPECT_EQ(contar("aba-alvos", kAba), 1u);
    // The rest: a full bucket, shared by the clicks and the batches, then nothing.
    const std::size_t contados = contar("aba-clique", kAba) + contar("aba-trad", kAba);
    EXPECT_EQ(contados + 2, abas::kMensagensNaFolga);
    // At the end of the interval the latest state goes, and only it.
    relogio.avancar(abas::kIntervaloEstado);
    const auto rolou = eventos("aba-rolou");
    EXPECT_EQ(rolou.back().payload, R"({"rotulo":")" + std::string(kAba) + R"(","desce":true,"y":2499})");
    const auto alvos = eventos("aba-alvos");
    EXPECT_EQ(alvos.back().payload, R"({"rotulo":")" + std::string(kAba) + R"(","dados":"mao:[2499]"})");
    EXPECT_EQ(contar("aba-rolou", kAba), 2u);
    {
        std::lock_guard t(trava_log);
        EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](auto& l) { return l.find("descartadas") != std::string::npos; }));
    }
    relogio.avancar(abas::kIntervaloLogDescartes);
    base::log_capturar(nullptr);
    std::lock_guard t(trava_log);
    std::vector<std::string> descartes;
    for (const auto& l : log)
        if (l.find("descartadas") != std::string::npos) descartes.push_back(l);
    ASSERT_EQ(descartes.size(), 1u) << "one line for the tab and the second";
    EXPECT_EQ(descartes[0], "[abas] " + std::string(kAba) + ": " + std::to_string(5000 - contados) +
                                " mensagens do site descartadas (limite por aba: 200 mensagens e 4096 KiB por segundo; de "
                                "todas as abas juntas: 200 mensagens e 4096 KiB por segundo)");
}

TEST_F(Abas, TargetsOfTwoRequestsBothArrive) {
    aba_pronta();
    // The hand cursor's and the voice's requests answered in the same instant: neither replaces the other.
    plat.mensagem_de_site(kAba, "qel-alvos:mao:[1]");
    plat.mensagem_de_site(kAba, "qel-alvos:voz7:[2]");
    const auto e = eventos("aba-alvos");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_NE(e[0].payload.find("mao:[1]"), std::string::npos);
    EXPECT_NE(e[1].payload.find("voz7:[2]"), std::string::npos);
}

TEST_F(Abas, DepthRequestsNeedTheModeAPublicAddressAndAFreeSlot) {
    aba_pronta();
    std::mutex trava;
    std::vector<std::pair<std::string, std::uint32_t>> pedidos;
    std::vector<std::function<void()>> terminar;
    abas::estado(app).ganchos_alterar([&](abas::Ganchos& g) {
        g.tres_d_responder = [&](Aplicacao&, std::string, std::string url, std::uint32_t n, std::function<void()> terminou) {
            std::lock_guard t(trava);
            pedidos.emplace_back(url, n);
            terminar.push_back(std::move(terminou));
        };
    });
    const auto esperar = [&](std::size_t n) {
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard t(trava);
                if (pedidos.size() >= n) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    plat.mensagem_de_site(kAba, "qel-3d:1:https://fotos.example/a.jpg");  // mode off
    processo(app).tres_d_ligado = true;
    plat.mensagem_de_site(kAba, "qel-3d:2:http://127.0.0.1/a.jpg");  // internal address
    plat.mensagem_de_site(kAba, "qel-3d:3:file:///etc/passwd");
    plat.mensagem_de_site(kAba, "qel-3d:4:https://fotos.example/a:b.jpg");
    plat.mensagem_de_site(kAba, "qel-3d:5:https://fotos.example/b.jpg");
    esperar(2);
    plat.mensagem_de_site(kAba, "qel-3d:6:https://fotos.example/c.jpg");  // two in flight already
    {
        std::lock_guard t(trava);
        ASSERT_EQ(pedidos.size(), 2u);
        std::sort(pedidos.begin(), pedidos.end(), [](auto& a, auto& b) { return a.second < b.second; });
        EXPECT_EQ(pedidos[0], (std::pair<std::string, std::uint32_t>{"https://fotos.example/a:b.jpg", 4}));
        EXPECT_EQ(pedidos[1].second, 5u);
        terminar[0]();
    }
    plat.mensagem_de_site(kAba, "qel-3d:7:https://fotos.example/d.jpg");
    esperar(3);
    std::lock_guard t(trava);
    ASSERT_EQ(pedidos.size(), 3u);
    EXPECT_EQ(pedidos[2].second, 7u);
}

// The head position goes only to a page that shows a 3D photo: the tab says when it starts and stops showing one,
// and a new document in the tab or its close forgets it.
TEST_F(Abas, ATabSaysWhenItShowsA3dPhotoAndANewDocumentForgetsIt) {
    aba_pronta();
    const auto tem = [&] { return profundidade::tres_d_aba_tem_fotos(app, kAba); };
    const auto esperar = [&](bool valor) {
        for (int i = 0; i < 2000 && tem() != valor; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return tem();
    };
    EXPECT_FALSE(tem());
    plat.mensagem_de_site(kAba, "qel-3d-fotos:1");
    EXPECT_TRUE(esperar(true));
    plat.mensagem_de_site(kAba, "qel-3d-fotos:0");
    EXPECT_FALSE(esperar(false));
    plat.mensagem_de_site(kAba, "qel-3d-fotos:1");
    ASSERT_TRUE(esperar(true));
    plat.evento_de_webview({EventoWebview::Tipo::conteudo_chegando, kAba, false});
    EXPECT_FALSE(esperar(false)) << "the new document was taken to show the last one's photos";
    plat.mensagem_de_site(kAba, "qel-3d-fotos:1");
    ASSERT_TRUE(esperar(true));
    plat.evento_de_webview({EventoWebview::Tipo::fechada, kAba, false});
    EXPECT_FALSE(esperar(false)) << "a closed tab kept its photos";
}

TEST_F(Abas, OfficeRequestsOnlyFromTheOfficePages) {
    aba_pronta();
    std::mutex trava;
    std::vector<std::string> pedidos;
    abas::estado(app).ganchos_alterar([&](abas::Ganchos& g) {
        g.office = [&](Aplicacao&, std::string rotulo, std::string pedido) {
            std::scoped_lock l(trava);
            pedidos.push_back(rotulo + " " + pedido);
        };
    });
    const std::string office = "qel://app/office/index.html?tipo=doc";
    // The tab on a site: nothing, whatever the message claims.
    plat.mensagem_de_site(kAba, R"(qel-office:{"id":1,"op":"abrir"})", "https://exemplo.com/");
    plat.mensagem_de_site(kAba, R"(qel-office:{"id":1,"op":"abrir"})", office);
    ASSERT_TRUE(plat.webviews().navegar(kAba, "qel://app/office/index.html"));
    // Every JSON value goes on, so the page hears about a request it got wrong; text that is not JSON does not.
    plat.mensagem_de_site(kAba, R"(qel-office:{"id":1})", office);
    plat.mensagem_de_site(kAba, "qel-office:{nao e json", office);
    plat.mensagem_de_site(kAba, R"(qel-office:[1])", office);
    plat.mensagem_de_site(kAba, R"(qel-office:{"id":2,"op":"salvar"})", office);
    // The tab is on the office page again, but the message comes from the site's document that sent it back
    // there (history.back(), then a post from its timer or unload handler): refused.
    for (const char* origem : {"https://exemplo.com/", "", "qel://app/index.html", "https://qel://app/office/"})
        plat.mensagem_de_site(kAba, R"(qel-office:{"id":3,"op":"ler","caminho":"/etc/passwd"})", origem);
    runtime.parar();  // the hook runs on the blocking pool: stopping joins it
    std::sort(pedidos.begin(), pedidos.end());
    EXPECT_EQ(pedidos, (std::vector<std::string>{std::string(kAba) + " [1]", std::string(kAba) + R"( {"id":1})",
                                                 std::string(kAba) + R"( {"id":2,"op":"salvar"})"}));
}

TEST_F(Abas, TestLogCutsMessagesAndReplacesControlCharacters) {
    const auto log = dir / "teste.log";
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);
    aba_pronta();
    plat.mensagem_de_site(kAba, "qel-teste:linha\n   1234 ms  forjada\r\x1b[2J" + std::string(3000, 'x'));
    std::string longa = "qel-teste:";
    for (int i = 0; i < 2100; ++i) longa += "é";
    plat.mensagem_de_site(kAba, longa);
    std::ifstream in(log);
    std::vector<std::string> ls;
    for (std::string l; std::getline(in, l);) ls.push_back(l);
    ASSERT_GE(ls.size(), 4u);
    const std::string a = ls[ls.size() - 2];
    EXPECT_NE(a.find(std::string(kAba) + " mensagem: qel-teste:linha\xEF\xBF\xBD   1234 ms  forjada\xEF\xBF\xBD\xEF\xBF\xBD[2J"), std::string::npos) << a;
    EXPECT_EQ(a.size(), a.find(" mensagem: ") + 11 + 2000 + 3 * 2) << "2,000 characters, the three replaced controls three bytes each";
    const std::string b = ls.back();
    EXPECT_TRUE(b.ends_with("qel-teste:" + std::string([&] {
                                std::string s;
                                for (int i = 0; i < 1990; ++i) s += "é";
                                return s;
                            }())));
}

// ---- webview events ----

TEST_F(Abas, EventsOfASiteTab) {
    aba_pronta();
    const std::string r(kAba);
    plat.evento_de_webview({EventoWebview::Tipo::foco, r, false});
    plat.evento_de_webview({EventoWebview::Tipo::endereco, r, false});
    plat.evento_de_webview({EventoWebview::Tipo::documento_pronto, r, false});
    plat.evento_de_webview({EventoWebview::Tipo::carregamento_comecou, r, false});
    plat.evento_de_webview({EventoWebview::Tipo::carregamento_terminou, r, false});
    plat.evento_de_webview({EventoWebview::Tipo::foco, "main", false});  // not a site tab
    std::vector<std::pair<std::string, std::string>> e;
    for (auto& x : plat.eventos_emitidos()) e.emplace_back(x.nome, x.payload);
    const auto f = [&](const char* fase) { return R"({"rotulo":")" + r + R"(","fase":")" + fase + "\"}"; };
    EXPECT_EQ(e, (std::vector<std::pair<std::string, std::string>>{{"aba-focada", f("foco")},
                                                                  {"aba-endereco", f("endereco")},
                                                                  {"aba-pronta", f("pronta")},
                                                                  {"aba-carregando", f("comecou")},
                                                                  {"aba-carregando", f("terminou")}}));
}

TEST_F(Abas, FinishedLoadsReachTheHistoryOnlyForOrdinaryWebPages) {
    criar_principal();
    std::vector<std::string> historico;
    abas::estado(app).ganchos_alterar([&](abas::Ganchos& g) {
        g.historico_registrar = [&](std::string_view tipo, std::string_view url, std::string_view titulo) {
            historico.push_back(std::string(tipo) + " " + std::string(url) + " [" + std::string(titulo) + "]");
        };
        g.historico_titular = [&](std::string_view url, std::string_view titulo) {
            historico.push_back("titulo " + std::string(url) + " [" + std::string(titulo) + "]");
        };
    });
    ASSERT_EQ(criar_aba("site-normal").tipo, Tipo::json);
    ASSERT_EQ(criar_aba("site-anonima", R"(,"anonima":true)").tipo, Tipo::json);
    ASSERT_EQ(criar_aba("site-e1234", R"(,"engatilhada":true)").tipo, Tipo::json);
    ASSERT_EQ(criar_aba("site-office", "", "qel://app/office/index.html").tipo, Tipo::json);
    ASSERT_EQ(criar_aba("site-branca", "", "about:blank").tipo, Tipo::json);
    for (const char* r : {"site-normal", "site-anonima", "site-e1234", "site-office", "site-branca"})
        plat.evento_de_webview({EventoWebview::Tipo::carregamento_terminou, r, false});
    EXPECT_EQ(historico, (std::vector<std::string>{"site https://exemplo.com/ []"}));
    EXPECT_EQ(eventos("aba-carregando").size(), 5u);

    historico.clear();
    plat.ajustar_webview("site-normal", [](auto& w) { w.titulo = "Exemplo"; });
    plat.ajustar_webview("site-anonima", [](auto& w) { w.titulo = "Segredo"; });
    for (const char* r : {"site-normal", "site-anonima", "site-e1234", "site-branca"}) {
        plat.evento_de_webview({EventoWebview::Tipo::endereco, r, false});
        plat.evento_de_webview({EventoWebview::Tipo::titulo, r, false});
    }
    // A visit is recorded once the address has held still.
    EXPECT_EQ(historico, (std::vector<std::string>{"titulo https://exemplo.com/ [Exemplo]", "titulo https://exemplo.com/ []",
                                                   "titulo about:blank []"}));
    relogio.avancar(abas::kVisitaAssentar);
    plat.processar();
    EXPECT_EQ(historico, (std::vector<std::string>{"titulo https://exemplo.com/ [Exemplo]", "titulo https://exemplo.com/ []",
                                                   "titulo about:blank []", "site https://exemplo.com/ [Exemplo]"}));
    // Fired, the primed tab's visits count.
    ASSERT_EQ(chamar("aba_disparar", R"({"rotulo":"site-e1234","url":"https://busca.example/"})").tipo, Tipo::json);
    historico.clear();
    plat.evento_de_webview({EventoWebview::Tipo::endereco, "site-e1234", false});
    relogio.avancar(abas::kVisitaAssentar);
    plat.processar();
    EXPECT_EQ(historico, (std::vector<std::string>{"site https://busca.example/ []"}));
}

// regression: every address change of a page's own script (pushState, fragments) was a visit; a loop of them made
// hundreds of entries a minute.
TEST_F(Abas, AddressChangesOfATabInQuickSuccessionAreOneVisitOfTheAddressItSettlesOn) {
    criar_principal();
    std::vector<std::string> historico;
    abas::estado(app).ganchos_alterar([&](abas::Ganchos& g) {
        g.historico_registrar = [&](std::string_view, std::string_view url, std::string_view titulo) {
            historico.push_back(std::string(url) + " [" + std::string(titulo) + "]");
        };
    });
    ASSERT_EQ(criar_aba("site-a").tipo, Tipo::json);
    ASSERT_EQ(criar_aba("site-b").tipo, Tipo::json);
    const auto mudar = [&](const char* r, const std::string& url, const std::string& titulo = "") {
        plat.ajustar_webview(r, [&](auto& w) {
            w.url = url;
            w.titulo = titulo;
        });
        plat.evento_de_webview({EventoWebview::Tipo::endereco, r, false});
    };
    const auto passar = [&](base::Duracao d) {
        relogio.avancar(d);
        plat.processar();
    };
    // A burst in each tab, 100 ms apart: nothing until the address holds still, then one visit per tab.
    for (int i = 1; i <= 5; ++i) {
        mudar("site-a", "https://a.example/#" + std::to_string(i));
        mudar("site-b", "https://b.example/p" + std::to_string(i), "B" + std::to_string(i));
        passar(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(historico.empty());
    passar(abas::kVisitaAssentar);
    EXPECT_EQ(historico, (std::vector<std::string>{"https://a.example/#5 []", "https://b.example/p5 [B5]"}));

    // A page that never stops still makes one visit per longest wait.
    historico.clear();
    const auto passo = std::chrono::milliseconds(200);
    const int passos = static_cast<int>(3 * abas::kVisitaEsperaMaxima / passo) - 1;  // just short of three waits
    for (int i = 0; i < passos; ++i) {
        mudar("site-a", "https://a.example/?n=" + std::to_string(i));
        passar(passo);
    }
    EXPECT_EQ(historico.size(), 2u);
    passar(abas::kVisitaAssentar);
    ASSERT_EQ(historico.size(), 3u);
    EXPECT_EQ(historico.back(), "https://a.example/?n=" + std::to_string(passos - 1) + " []");

    // A change to an address the history does not keep drops the one that waited; a tab that closes records its
    // last address at once.
    historico.clear();
    mudar("site-a", "https://a.example/ultimo");
    mudar("site-a", "about:blank");
    mudar("site-b", "https://b.example/fim", "Fim");
    ASSERT_TRUE(plat.webviews().fechar("site-b"));
    EXPECT_EQ(historico, (std::vector<std::string>{"https://b.example/fim [Fim]"}));
    passar(abas::kVisitaEsperaMaxima);
    EXPECT_EQ(historico, (std::vector<std::string>{"https://b.example/fim [Fim]"}));

    // An address of 256 KiB waits for its visit cut as the history would keep it, at a character's edge (a two-byte
    // character across the bound is left out whole): the tab does not hold it whole meanwhile.
    historico.clear();
    const std::string inicio = "https://a.example/#";
    const std::string longo =
        inicio + std::string(historico::kMaxBytesUrl - inicio.size() - 1, 'x') + "\xC3\xA7" + std::string(256 * 1024, 'y');
    mudar("site-a", longo);
    passar(abas::kVisitaAssentar);
    ASSERT_EQ(historico.size(), 1u);
    EXPECT_EQ(historico[0].size(), historico::kMaxBytesUrl - 1 + 3);
    EXPECT_TRUE(historico[0] == longo.substr(0, historico::kMaxBytesUrl - 1) + " []");
}

// regression: a tab put to sleep has its page's process ended, and the engine reports its address again: that was
// recorded as a visit of the page the moment it slept, untitled, and back in a history just cleared.
TEST_F(Abas, AnAddressReportedAgainUnchangedIsNoVisit) {
    criar_principal();
    std::vector<std::string> historico;
    abas::estado(app).ganchos_alterar([&](abas::Ganchos& g) {
        g.historico_registrar = [&](std::string_view, std::string_view url, std::string_view titulo) {
            historico.push_back(std::string(url) + " [" + std::string(titulo) + "]");
        };
    });
    ASSERT_EQ(criar_aba("site-a").tipo, Tipo::json);
    const auto endereco = [&] { plat.evento_de_webview({EventoWebview::Tipo::endereco, "site-a", false}); };
    const auto passar = [&](base::Duracao d) {
        relogio.avancar(d);
        plat.processar();
    };
    plat.ajustar_webview("site-a", [](auto& w) {
        w.url = "https://a.example/";
        w.titulo = "A";
    });
    endereco();
    passar(abas::kVisitaAssentar);
    ASSERT_EQ(historico, (std::vector<std::string>{"https://a.example/ [A]"}));

    // Asleep, its page's process ended: the same address again, and no title any more.
    ASSERT_EQ(chamar("aba_dormir", R"({"rotulo":"site-a","dormir":true})").tipo, Tipo::json);
    plat.ajustar_webview("site-a", [](auto& w) { w.titulo = ""; });
    endereco();
    passar(abas::kVisitaEsperaMaxima);
    EXPECT_EQ(historico.size(), 1u) << historico.back();

    // A real change after that still is one, and so is coming back to the address it had.
    plat.ajustar_webview("site-a", [](auto& w) { w.url = "https://a.example/#b"; });
    endereco();
    plat.ajustar_webview("site-a", [](auto& w) { w.url = "https://a.example/"; });
    endereco();
    passar(abas::kVisitaAssentar);
    EXPECT_EQ(historico, (std::vector<std::string>{"https://a.example/ [A]", "https://a.example/ []"}));
}

TEST_F(Abas, AClosedTabIsForgotten) {
    aba_pronta();
    ASSERT_TRUE(plat.webviews().fechar(kAba));
    EXPECT_FALSE(abas::estado(app).contexto(kAba));
    plat.mensagem_de_site(kAba, "qel-clique");
    EXPECT_TRUE(eventos("aba-clique").empty());
}

// ---- shortcuts ----

TEST_F(Abas, SevenShortcutsAreCaughtAndNothingElse) {
    aba_pronta();
    struct Caso {
        const char* nome;
        TeclaWebview t;
        const char* atalho;  // null: the page keeps the key
    };
    const auto k = [](std::uint32_t codigo, bool ctrl, bool shift, bool alt = false, bool altgr = false, bool pressionada = true) {
        TeclaWebview t;
        t.rotulo = kAba;
        t.codigo = codigo, t.ctrl = ctrl, t.shift = shift, t.alt = alt, t.altgr = altgr, t.pressionada = pressionada;
        return t;
    };
    const Caso casos[] = {
        {"Ctrl+H", k('H', true, false), "historico"},
        {"Ctrl+J", k('J', true, false), "downloads"},
        {"Ctrl+T", k('T', true, false), "aba-nova"},
        {"Ctrl+W", k('W', true, false), "fechar-aba"},
        {"Ctrl+Shift+N", k('N', true, true), "anonimo"},
        {"Ctrl+Shift+Delete", k(0x2E, true, true), "apagar-dados"},
        {"Ctrl+Shift+Space", k(0x20, true, true), "microfone"},
        {"Ctrl+Shift+H", k('H', true, true), nullptr},
        {"Ctrl+N", k('N', true, false), nullptr},
        {"Ctrl+Delete", k(0x2E, true, false), nullptr},
        {"Ctrl+Space", k(0x20, true, false), nullptr},
        {"Ctrl+Alt+T", k('T', true, false, true), nullptr},
        {"AltGr+Ctrl+T", k('T', true, false, false, true), nullptr},
        {"T", k('T', false, false), nullptr},
        {"Ctrl+W key-up", k('W', true, false, false, false, false), nullptr},
        {"Ctrl+Q", k('Q', true, false), nullptr},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto antes = eventos("atalho-da-aba").size();
        EXPECT_EQ(plat.tecla(c.t), c.atalho != nullptr);
        const auto e = eventos("atalho-da-aba");
        if (!c.atalho) {
            EXPECT_EQ(e.size(), antes);
            continue;
        }
        ASSERT_EQ(e.size(), antes + 1);
        EXPECT_EQ(e.back().payload, std::string(R"({"rotulo":")") + kAba + R"(","atalho":")" + c.atalho + "\"}");
    }
    TeclaWebview principal = k('T', true, false);
    principal.rotulo = "main";
    EXPECT_FALSE(plat.tecla(principal)) << "the shell page handles its own keys";
}

// ---- new windows ----

TEST_F(Abas, SizedWebPopupsOpenNumberedWindowsAndTheRestAskForATab) {
    aba_pronta();
    // Each request comes with a gesture of its own (one click opens one window: the next test).
    std::uint64_t gesto = 0;
    const auto pedido = [&gesto](std::string url, bool tamanho) {
        plataforma::PedidoNovaJanela p;
        p.rotulo = kAba;
        p.url = std::move(url);
        if (tamanho) p.tamanho = std::pair<double, double>(400, 300);
        p.gesto = ++gesto;
        return p;
    };
    const auto a = plat.nova_janela(pedido("https://login.example/entrar?x=1", true));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->rotulo, "janela-site-0");
    EXPECT_EQ(a->titulo, "login.example");
    ASSERT_TRUE(plat.janela("janela-site-0"));
    EXPECT_EQ(plat.janela("janela-site-0")->opcoes.largura, 400);
    EXPECT_EQ(plat.nova_janela(pedido("http://b.example/", true))->rotulo, "janela-site-1");
    EXPECT_TRUE(eventos("aba-nova-pedida").empty());

    EXPECT_FALSE(plat.nova_janela(pedido("https://c.example/p", false)));
    ASSERT_EQ(eventos("aba-nova-pedida").size(), 1u);
    EXPECT_EQ(eventos("aba-nova-pedida")[0].payload, R"("https://c.example/p")");
    EXPECT_FALSE(plat.janela("janela-site-2"));

    for (const char* url : {"mailto:a@b.c", "httpx://c.example/", "javascript:alert(1)", "file:///etc/passwd"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(plat.nova_janela(pedido(url, true)));
        EXPECT_FALSE(plat.nova_janela(pedido(url, false)));
    }
    EXPECT_EQ(eventos("aba-nova-pedida").size(), 1u);
    auto de_popup = pedido("https://d.example/", true);
    de_popup.rotulo = "janela-site-0";
    EXPECT_FALSE(plat.nova_janela(de_popup)) << "popups get none of the tab's handlers";
}

TEST_F(Abas, OneGestureOpensOneWindowAndTheRestAreToldOnce) {
    aba_pronta();
    const auto pedido = [](std::uint64_t gesto, bool tamanho) {
        plataforma::PedidoNovaJanela p;
        p.rotulo = kAba;
        p.url = "https://a.example/" + std::to_string(gesto);
        if (tamanho) p.tamanho = std::pair<double, double>(400, 300);
        p.gesto = gesto;
        return p;
    };
    // A loop of window.open in one click: one tab, and one word to the shell for the rest.
    for (int i = 0; i < 150; ++i) EXPECT_FALSE(plat.nova_janela(pedido(7, false)));
    ASSERT_EQ(eventos("aba-nova-pedida").size(), 1u);
    ASSERT_EQ(eventos("aba-janelas-recusadas").size(), 1u);
    EXPECT_EQ(eventos("aba-janelas-recusadas")[0].payload, std::string(R"({"rotulo":")") + kAba + R"(","fase":""})");
    // The next click opens one more, a popup this time; its extra requests are told once again.
    EXPECT_TRUE(plat.nova_janela(pedido(8, true)));
    EXPECT_FALSE(plat.nova_janela(pedido(8, true)));
    EXPECT_FALSE(plat.nova_janela(pedido(8, false)));
    EXPECT_EQ(eventos("aba-nova-pedida").size(), 1u);
    EXPECT_EQ(eventos("aba-janelas-recusadas").size(), 2u);
    EXPECT_FALSE(plat.janela("janela-site-1"));
    // Another tab's gestures are its own.
    ASSERT_EQ(criar_aba("site-2-bbbb").tipo, Tipo::json);
    auto outra = pedido(8, false);
    outra.rotulo = "site-2-bbbb";
    EXPECT_FALSE(plat.nova_janela(outra));
    EXPECT_EQ(eventos("aba-nova-pedida").size(), 2u);
}

TEST_F(Abas, APopupsTitleIsTheHostOfTheAddressItShowsNow) {
    aba_pronta();
    plataforma::PedidoNovaJanela p;
    p.rotulo = kAba;
    p.url = "http://localhost:8080/entrar";
    p.tamanho = std::pair<double, double>(400, 300);
    const auto popup = plat.nova_janela(p);
    ASSERT_TRUE(popup);
    const auto titulo = [&] { return plat.janela(popup->rotulo).value().opcoes.titulo; };
    EXPECT_EQ(titulo(), "localhost");
    // Its opener sends it to another site: the title says so at once, and again on every move.
    const std::pair<const char*, const char*> passos[] = {
        {"https://banco-falso.example/login", "banco-falso.example"},
        {"https://banco-falso.example/login#senha", "banco-falso.example"},
        {"about:blank", "Qel"},
        {"https://outro.example:8443/x", "outro.example"},
    };
    for (const auto& [url, esperado] : passos) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(plat.webviews().navegar(popup->rotulo, url));
        plat.evento_de_webview({plataforma::EventoWebview::Tipo::endereco, popup->rotulo, false});
        EXPECT_EQ(titulo(), esperado);
    }
    // Gone with its window: a later webview of that label is no popup of ours.
    ASSERT_TRUE(plat.janelas().destruir(popup->rotulo));
    plat.evento_de_webview({plataforma::EventoWebview::Tipo::fechada, popup->rotulo, false});
    ASSERT_TRUE(plat.janelas().criar(popup->rotulo, {"outra", 100, 100, true, true}));
    ASSERT_TRUE(plat.webviews().criar(popup->rotulo, popup->rotulo, {"https://c.example/", false, {}, std::nullopt}));
    plat.evento_de_webview({plataforma::EventoWebview::Tipo::endereco, popup->rotulo, false});
    EXPECT_EQ(titulo(), "outra");
}

}  // namespace

namespace {

// ---- failed loads ----

TEST_F(Abas, AFailedLoadOfASiteTabShowsTheFailurePageAndOtherViewsKeepTheEngines) {
    const auto log = std::filesystem::path(::testing::TempDir()) / ("abas_falha_" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(log);
    ::setenv("QEL_TESTE_LOG", log.c_str(), 1);
    aba_pronta();
    plataforma::FalhaCarregamento f{kAba, "http://127.0.0.1:9/nada.html", plataforma::FalhaCarregamento::Motivo::recusada,
                                    "Could not connect: Connection refused"};
    const auto html = plat.falha_de_carregamento(f);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<h1>O site recusou a conexão</h1>"), std::string::npos);
    EXPECT_NE(html->find("Could not connect: Connection refused"), std::string::npos);
    std::ifstream in(log);
    const std::string escrito{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(escrito.find(std::string(kAba) + " falha: O site recusou a conexão"), std::string::npos) << escrito;

    f.rotulo = "main";
    EXPECT_FALSE(plat.falha_de_carregamento(f)) << "the shell page is no site tab";
    f.rotulo = "site-9-nenhuma";
    EXPECT_FALSE(plat.falha_de_carregamento(f));
    std::filesystem::remove(log);
}

}  // namespace
