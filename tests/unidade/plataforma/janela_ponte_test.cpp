// The window operations pages ask over the bridge, on the fake back end: each operation's answer and effect,
// the close that obeys the close handler, the drag that needs a held press, and the window events.
#include "plataforma/falsa/falsa.hpp"
#include "plataforma/janela_ponte.hpp"

#include <gtest/gtest.h>

namespace {

using plataforma::falsa::PlataformaFalsa;

// Each test starts from one window labelled main that holds two webviews: an internal page, which
// shares the window's label, and a site page. The label main therefore names both a window and a
// webview. A failed ASSERT in SetUp keeps the test body from running on a half-built state.
struct Pagina : ::testing::Test {
    PlataformaFalsa plat;
    void SetUp() override {
        ASSERT_TRUE(plat.janelas().criar("main", {"Qel", 900, 620, true, false}));
        plataforma::OpcoesWebview interna;
        interna.url = "qel://app/index.html";
        interna.interna = true;
        ASSERT_TRUE(plat.webviews().criar("main", "main", interna));
        plataforma::OpcoesWebview site;
        site.url = "https://exemplo.com/";
        ASSERT_TRUE(plat.webviews().criar("site-1-aaaa", "main", site));
    }
    // Folds both outcomes into one string, the answer itself or the error after "erro: ", so a
    // table row can expect either. The caller is fixed to webview main; tests with another caller
    // use operar_janela directly.
    std::string operar(std::string_view op) {
        auto r = plat.operar_janela("main", op);
        return r ? *r : "erro: " + r.error();
    }
};

TEST_F(Pagina, EachOperationAnswersAndActs) {
    // A scale of 2 separates the two kinds of numbers: the 900 by 620 window answers 1800 by 1240,
    // while the position 100,50 comes back as it was set.
    plat.ajustar([](auto& s) { s.escala["main"] = 2; });
    plat.mover_janela("main", 100, 50);
    struct Caso {
        const char* op;
        const char* resposta;
    };
    // The rows run in order on one window and depend on each other: the two toggles take
    // maximizada from false to true and back to false. Reordering them changes the expected
    // answers.
    const Caso casos[] = {
        {"maximizada", "false"},
        {"alternar_maximizar", "null"},
        {"maximizada", "true"},
        {"alternar_maximizar", "null"},
        {"maximizada", "false"},
        {"posicao_interna", R"({"x":100,"y":50})"},
        {"tamanho_interno", R"({"largura":1800,"altura":1240})"},
        {"fator_escala", "2"},
        {"minimizar", "null"},
        {"desconhecida", "erro: operação de janela desconhecida"},   // invalid
        {"", "erro: operação de janela desconhecida"},               // invalid
        {"\xff\xfe", "erro: operação de janela desconhecida"},       // invalid: not UTF-8, never echoed
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.op);
        EXPECT_EQ(operar(c.op), c.resposta);
    }
    EXPECT_TRUE(plat.janela("main")->minimizada);
}

TEST_F(Pagina, OnlyInternalPagesOfAnExistingWindowOperate) {
    auto site = plat.operar_janela("site-1-aaaa", "minimizar");
    // Fatal on purpose, since error() may only be read when there is no answer.
    ASSERT_FALSE(site);
    EXPECT_EQ(site.error(), "janela não encontrada");
    EXPECT_FALSE(plat.operar_janela("nenhuma", "minimizar"));
    EXPECT_FALSE(plat.janela("main")->minimizada);
}

TEST_F(Pagina, AttentionOnlyWhileUnfocusedAndUntilFocused) {
    EXPECT_EQ(operar("pedir_atencao"), "null");
    EXPECT_TRUE(plat.janela("main")->pedindo_atencao);
    plat.janelas().focar("main");
    EXPECT_FALSE(plat.janela("main")->pedindo_atencao);
    // A focused window has the user's eyes already: nothing flashes.
    EXPECT_EQ(operar("pedir_atencao"), "null");
    // The request still answers null on a focused window, so only this flag shows that nothing was
    // done.
    EXPECT_FALSE(plat.janela("main")->pedindo_atencao);
}

TEST_F(Pagina, DragNeedsTheHeldPrimaryPress) {
    EXPECT_EQ(operar("arrastar"), "erro: não há botão apertado para arrastar a janela");
    plat.pressionar_botao("main", true);
    EXPECT_EQ(operar("arrastar"), "null");
    plat.pressionar_botao("main", false);
    EXPECT_EQ(operar("arrastar"), "erro: não há botão apertado para arrastar a janela");  // a late request after the release
    // Three requests but one drag: the two refused ones, before the press and after the release,
    // started nothing.
    EXPECT_EQ(plat.janela("main")->arrastes, 1);
}

TEST_F(Pagina, CloseObeysTheCloseHandler) {
    std::vector<std::string> pedidos;
    // Captured by reference, so changing it later switches the same handler from keeping the
    // window to letting it close.
    bool manter = true;
    plat.janelas().ao_pedir_fechar([&](std::string_view r) {
        pedidos.emplace_back(r);
        return manter;
    });
    EXPECT_EQ(operar("fechar"), "null");
    EXPECT_TRUE(plat.janela("main")) << "o manipulador manteve a janela (segundo plano)";
    manter = false;
    EXPECT_EQ(operar("fechar"), "null");
    EXPECT_FALSE(plat.janela("main"));
    EXPECT_EQ(pedidos, (std::vector<std::string>{"main", "main"}));
}

TEST_F(Pagina, WindowChangesReachThePagesOfThatWindow) {
    plat.mover_janela("main", -20, 7);
    plat.redimensionar_janela("main", 1000.4, 700);
    plat.focar_pelo_sistema("main", false);
    // No window has this label, so the four calls leave only three events.
    plat.mover_janela("nenhuma", 1, 1);
    const auto eventos = plat.eventos_emitidos();
    // Fatal, because the loop below indexes three events. It compares them by position, so the
    // order of emission counts too; the width 1000.4 arrives as 1000.
    ASSERT_EQ(eventos.size(), 3u);
    const std::pair<std::string, std::string> esperados[] = {
        {"janela-movida", R"({"x":-20,"y":7})"},
        {"janela-redimensionada", R"({"largura":1000,"altura":700})"},
        {"janela-foco", R"({"focada":false})"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(eventos[i].nome, esperados[i].first);
        EXPECT_EQ(eventos[i].payload, esperados[i].second);
        EXPECT_EQ(eventos[i].janela, std::optional<std::string>("main"));
    }
}

}  // namespace
