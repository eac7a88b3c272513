// A person's close of an office tab, and a quit, on the in-memory back end: the page is asked before anything closes
// and its word decides; other tabs close at once; a page that never answers is closed after the wait; a word from a
// site, or one nobody asked for, does nothing; a quit asks every office tab in turn and ends only when all let go.
#include "office/fechar.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../comum/app_falsa.hpp"
#include "base/json.hpp"
#include "lib/guarda_saida.hpp"
#include "nucleo/janela_evento.hpp"

namespace qel::office {
namespace {

using plataforma::falsa::Recebido;

constexpr const char* kOffice = "qel://app/office/index.html?tipo=doc&arquivo=%2Fcasa%2Fcarta.docx";
const std::string kPergunta(kScriptPedirFechar);

struct FecharOffice : testes::AppFalsa {
    void SetUp() override {
        AppFalsa::SetUp();
        criar_principal();
    }
    void criar_aba(const std::string& rotulo, const std::string& url) {
        const auto r = chamar("aba_criar", R"({"rotulo":")" + rotulo + R"(","url":")" + url +
                                               R"(","x":-20000,"y":-20000,"largura":800,"altura":600})");
        ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
    }
    // The shell page's close of a tab (its close mark, Ctrl+W): the answer of webview_pedir_fechar.
    std::string pedir_fechar(const std::string& rotulo) {
        auto v = plat.esperar(plat.mensagem_da_ponte("main", "operar\nwebview_pedir_fechar\n{\"rotulo\":\"" + rotulo + "\"}"));
        if (!v) return "(sem resposta)";
        return (v->tipo == Recebido::Tipo::erro ? "erro: " : "") + v->texto;
    }
    // The page's word, posted from the document at `origem`.
    void dizer(const std::string& rotulo, const std::string& palavra, const std::string& origem = kOffice) {
        plat.mensagem_de_site(rotulo, "qel-fechar:" + palavra, origem);
        plat.processar();
    }
    std::size_t perguntas(const std::string& rotulo) {
        const auto w = plat.webview(rotulo);
        if (!w) return 0;
        return static_cast<std::size_t>(std::count(w->scripts_executados.begin(), w->scripts_executados.end(), kPergunta));
    }
    std::vector<std::string> avisos(std::string_view nome) {
        std::vector<std::string> r;
        for (const auto& e : plat.eventos_emitidos())
            if (e.nome == nome) r.push_back(base::json_ler(e.payload).value().at("rotulo").get<std::string>());
        return r;
    }
    bool existe(const std::string& rotulo) { return plat.webviews().existe(rotulo); }
};

TEST_F(FecharOffice, AnyOtherTabClosesAtOnceWithoutAQuestion) {
    criar_aba("site-1-aaaa", "https://exemplo.com/");
    EXPECT_EQ(pedir_fechar("site-1-aaaa"), "true");
    EXPECT_FALSE(existe("site-1-aaaa"));
    EXPECT_EQ(pedir_fechar("site-1-aaaa"), "erro: webview não encontrada");
}

// Regression: closing an office tab destroyed its webview at once, and the edits in it were gone.
TEST_F(FecharOffice, TheOfficePageIsAskedAndItsWordDecides) {
    struct Caso {
        const char* nome;
        std::vector<std::string> palavras;
        bool fechou;
    };
    const Caso casos[] = {
        {"nothing unsaved, or Salvar then saved, or Não salvar", {"sair"}, true},
        {"the question shown, then Não salvar", {"perguntando", "sair"}, true},
        {"the question shown, then Cancelar", {"perguntando", "ficar"}, false},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string aba = "site-" + std::to_string(++n) + "-office";
        criar_aba(aba, kOffice);
        ASSERT_TRUE(plat.webviews().focar("main"));
        EXPECT_EQ(pedir_fechar(aba), "false");
        EXPECT_TRUE(existe(aba)) << "nothing closes before the page speaks";
        EXPECT_EQ(perguntas(aba), 1u);
        for (const auto& p : c.palavras) dizer(aba, p);
        EXPECT_EQ(existe(aba), !c.fechou);
        const auto fechadas = avisos("aba-fechada");
        const auto canceladas = avisos("aba-fechar-cancelado");
        EXPECT_EQ(std::count(fechadas.begin(), fechadas.end(), aba), c.fechou ? 1 : 0);
        EXPECT_EQ(std::count(canceladas.begin(), canceladas.end(), aba), c.fechou ? 0 : 1);
        const auto mostradas = avisos("aba-fechar-perguntando");
        EXPECT_EQ(std::count(mostradas.begin(), mostradas.end(), aba), c.palavras.size() > 1 ? 1 : 0);
        // Regression: a close from the tab strip left the keyboard with the shell's page, behind the question.
        if (c.palavras.size() > 1 && !c.fechou) EXPECT_TRUE(plat.webview(aba)->focada) << "the question has the keyboard";
    }
    // A kept tab is asked again on the next close.
    EXPECT_EQ(pedir_fechar("site-3-office"), "false");
    EXPECT_EQ(perguntas("site-3-office"), 2u);
}

TEST_F(FecharOffice, AWordFromASiteOrOneNobodyAskedForDoesNothing) {
    criar_aba("site-1-office", kOffice);
    dizer("site-1-office", "sair");
    EXPECT_TRUE(existe("site-1-office")) << "no close was asked";
    EXPECT_EQ(pedir_fechar("site-1-office"), "false");
    // A site's document posting into the tab (a page sent back to the office page while it still loads).
    dizer("site-1-office", "sair", "https://exemplo.com/");
    dizer("site-1-office", "talvez");
    EXPECT_TRUE(existe("site-1-office"));
    dizer("site-1-office", "sair");
    EXPECT_FALSE(existe("site-1-office"));
}

TEST_F(FecharOffice, APageThatNeverAnswersIsClosedAfterTheWaitButOneThatAsksIsWaitedFor) {
    criar_aba("site-1-office", kOffice);
    criar_aba("site-2-office", kOffice);
    EXPECT_EQ(pedir_fechar("site-1-office"), "false");
    EXPECT_EQ(pedir_fechar("site-2-office"), "false");
    dizer("site-2-office", "perguntando");
    relogio.avancar(kEsperaPaginaResponder - std::chrono::milliseconds(1));
    plat.processar();
    EXPECT_TRUE(existe("site-1-office"));
    relogio.avancar(std::chrono::milliseconds(1));
    plat.processar();
    EXPECT_FALSE(existe("site-1-office")) << "a hung page holds nothing it could save";
    relogio.avancar(kEsperaPaginaResponder * 10);
    plat.processar();
    EXPECT_TRUE(existe("site-2-office")) << "the person is answering the question";
}

TEST_F(FecharOffice, QuittingAsksEveryOfficeTabInTurnAndStopsAtTheFirstCancel) {
    criar_aba("site-1-office", kOffice);
    criar_aba("site-2-office", kOffice);
    criar_aba("site-3-aaaa", "https://exemplo.com/");
    EXPECT_EQ(chamar("sair_de_vez", "{}").tipo, Recebido::Tipo::json);
    plat.processar();
    EXPECT_FALSE(plat.codigo_saida().has_value());
    EXPECT_EQ(perguntas("site-1-office"), 1u);
    EXPECT_EQ(perguntas("site-2-office"), 0u) << "one question at a time";
    dizer("site-1-office", "sair");
    EXPECT_FALSE(existe("site-1-office"));
    EXPECT_EQ(perguntas("site-2-office"), 1u);
    dizer("site-2-office", "perguntando");
    dizer("site-2-office", "ficar");
    EXPECT_TRUE(existe("site-2-office"));
    EXPECT_FALSE(plat.codigo_saida().has_value()) << "Cancelar keeps the application running";

    // The window's close with background mode off quits the same way; this time every tab lets go.
    std::ofstream(dir / "segundo-plano-desligado").flush();
    EXPECT_TRUE(janela_pedir_fechar(app, "main")) << "the window stays while the pages ask";
    EXPECT_EQ(perguntas("site-2-office"), 2u);
    EXPECT_FALSE(plat.codigo_saida().has_value());
    dizer("site-2-office", "sair");
    EXPECT_EQ(plat.codigo_saida(), 0);
    EXPECT_TRUE(existe("site-3-aaaa"));
}

TEST_F(FecharOffice, WithoutOfficeTabsAQuitEndsAtOnce) {
    criar_aba("site-1-aaaa", "https://exemplo.com/");
    EXPECT_FALSE(sair_perguntando(app));
    EXPECT_EQ(plat.codigo_saida(), 0);
}

// ---- the desktop's session end and the signals ----

const std::string kRecuperar(kScriptRecuperar);

// regression: nothing held a logout while an office tab had unsaved changes, and they went with the session.
TEST_F(FecharOffice, TheSessionsEndIsHeldWhileAnOfficeTabHoldsUnsavedChanges) {
    criar_aba("site-1-office", kOffice);
    criar_aba("site-2-office", kOffice);
    EXPECT_EQ(plat.fim_de_sessao_segurado(), std::nullopt);
    dizer("site-1-office", "alterado");
    EXPECT_EQ(plat.fim_de_sessao_segurado(), std::string(kMotivoSessao));
    dizer("site-2-office", "alterado");
    dizer("site-1-office", "limpo");
    EXPECT_EQ(plat.fim_de_sessao_segurado(), std::string(kMotivoSessao)) << "the other tab still holds changes";
    // A word from a site's document in the tab holds nothing.
    dizer("site-1-office", "alterado", "https://exemplo.com/");
    dizer("site-2-office", "limpo");
    EXPECT_EQ(plat.fim_de_sessao_segurado(), std::nullopt);
    // A tab that closes with its changes (its page never answered) lets the session go.
    dizer("site-2-office", "alterado");
    EXPECT_EQ(pedir_fechar("site-2-office"), "false");
    relogio.avancar(kEsperaPaginaResponder);
    plat.processar();
    EXPECT_FALSE(existe("site-2-office"));
    EXPECT_EQ(plat.fim_de_sessao_segurado(), std::nullopt);
}

TEST_F(FecharOffice, AtTheSessionsEndTheTabsWithChangesAreAskedAsAtAQuit) {
    criar_aba("site-1-office", kOffice);
    // Nothing unsaved: the session ends as it will, nothing asked.
    ASSERT_TRUE(plat.pedir_fim_de_sessao());
    plat.processar();
    EXPECT_EQ(perguntas("site-1-office"), 0u);
    EXPECT_FALSE(plat.codigo_saida().has_value());
    dizer("site-1-office", "alterado");
    ASSERT_TRUE(plat.pedir_fim_de_sessao());
    plat.processar();
    EXPECT_EQ(perguntas("site-1-office"), 1u);
    dizer("site-1-office", "perguntando");
    dizer("site-1-office", "ficar");
    EXPECT_FALSE(plat.codigo_saida().has_value()) << "Cancelar keeps the changes, and the session held";
    EXPECT_EQ(plat.fim_de_sessao_segurado(), std::string(kMotivoSessao));
    ASSERT_TRUE(plat.pedir_fim_de_sessao());
    plat.processar();
    dizer("site-1-office", "limpo");  // Salvar, then saved
    dizer("site-1-office", "sair");
    EXPECT_EQ(plat.codigo_saida(), 0);
}

// regression: a session ended anyway (the person confirmed the logout while the question was up) was heard as
// nothing; the application stayed until the display went, which ends it with no copy and none of the final saves.
struct FimAssimMesmo {
    const char* nome;
    bool alterado;
    bool perguntando;  // the question of the session's end still up
};
void PrintTo(const FimAssimMesmo& c, std::ostream* os) { *os << c.nome; }
struct FecharOfficeSessaoTerminada : FecharOffice, ::testing::WithParamInterface<FimAssimMesmo> {};

TEST_P(FecharOfficeSessaoTerminada, TheApplicationEndsOnceTheCopiesAreWritten) {
    const FimAssimMesmo& c = GetParam();
    criar_aba("site-1-office", kOffice);
    if (c.alterado) dizer("site-1-office", "alterado");
    if (c.perguntando) {
        ASSERT_TRUE(plat.pedir_fim_de_sessao());
        plat.processar();
        dizer("site-1-office", "perguntando");
    }
    ASSERT_TRUE(plat.pedir_fim_de_sessao(plataforma::App::FimDeSessao::terminando));
    plat.processar();
    const auto w = plat.webview("site-1-office");
    ASSERT_TRUE(w);
    EXPECT_EQ(std::count(w->scripts_executados.begin(), w->scripts_executados.end(), kRecuperar), c.alterado ? 1 : 0);
    if (c.alterado) {
        EXPECT_FALSE(plat.codigo_saida().has_value()) << "the copy first";
        dizer("site-1-office", "recuperado");
    }
    EXPECT_EQ(plat.codigo_saida(), 0);
}

INSTANTIATE_TEST_SUITE_P(Casos, FecharOfficeSessaoTerminada,
                         ::testing::Values(FimAssimMesmo{"NothingUnsaved", false, false},
                                           FimAssimMesmo{"UnsavedNotAsked", true, false},
                                           FimAssimMesmo{"UnsavedTheQuestionUp", true, true}),
                         [](const ::testing::TestParamInfo<FimAssimMesmo>& i) { return std::string(i.param.nome); });

// regression: a SIGTERM or a SIGHUP ended the application at once, and the unsaved changes were gone.
struct FecharOfficeSinal : FecharOffice, ::testing::WithParamInterface<bool> {};

TEST_P(FecharOfficeSinal, EveryTabWithChangesWritesItsRecoveryCopyBeforeTheEnd) {
    const bool responde = GetParam();  // the second tab answers, or its page never does
    criar_aba("site-1-office", kOffice);
    criar_aba("site-2-office", kOffice);
    criar_aba("site-3-office", kOffice);
    dizer("site-1-office", "alterado");
    dizer("site-2-office", "alterado");
    ASSERT_TRUE(plat.pedir_fim(plataforma::App::PedidoFim::terminar));
    plat.processar();
    const auto pedidos = [&](const std::string& r) {
        const auto w = plat.webview(r);
        return w ? std::count(w->scripts_executados.begin(), w->scripts_executados.end(), kRecuperar) : 0;
    };
    EXPECT_EQ(pedidos("site-1-office"), 1);
    EXPECT_EQ(pedidos("site-2-office"), 1);
    EXPECT_EQ(pedidos("site-3-office"), 0) << "nothing unsaved there";
    EXPECT_FALSE(plat.codigo_saida().has_value()) << "the copies first";
    dizer("site-1-office", "recuperado");
    EXPECT_FALSE(plat.codigo_saida().has_value());
    if (responde) {
        dizer("site-2-office", "recuperado");
    } else {
        relogio.avancar(kEsperaRecuperar - std::chrono::milliseconds(1));
        plat.processar();
        EXPECT_FALSE(plat.codigo_saida().has_value());
        relogio.avancar(std::chrono::milliseconds(1));
        plat.processar();
    }
    EXPECT_EQ(plat.codigo_saida(), 0);
}

INSTANTIATE_TEST_SUITE_P(Respostas, FecharOfficeSinal, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? std::string("EveryPageAnswers") : std::string("APageThatDoesNotAnswer");
                         });

TEST_F(FecharOffice, ASecondSignalDoesNotWaitForTheCopies) {
    criar_aba("site-1-office", kOffice);
    dizer("site-1-office", "alterado");
    ASSERT_TRUE(plat.pedir_fim(plataforma::App::PedidoFim::interromper));
    plat.processar();
    EXPECT_FALSE(plat.codigo_saida().has_value());
    ASSERT_TRUE(plat.pedir_fim(plataforma::App::PedidoFim::interromper));
    plat.processar();
    EXPECT_EQ(plat.codigo_saida(), 0);
}

TEST_F(FecharOffice, ASignalWithNothingUnsavedEndsAtOnce) {
    criar_aba("site-1-office", kOffice);
    ASSERT_TRUE(plat.pedir_fim(plataforma::App::PedidoFim::desligar));
    plat.processar();
    EXPECT_EQ(plat.codigo_saida(), 0);
}

}  // namespace
}  // namespace qel::office
