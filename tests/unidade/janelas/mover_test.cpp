// Moving floating windows: logical to physical rounding and saturation, and the batch on the fake back end.
#include "janelas/mover.hpp"

#include "tests/unidade/comum/app_falsa.hpp"

#include <cmath>
#include <limits>

namespace {

using namespace qel;
using plataforma::falsa::Recebido;

// The value is multiplied by the scale first and only the product is rounded. Saturation matters
// because casting a double outside the 32-bit range to an integer is undefined behaviour in C++.
TEST(ParaFisico, RoundsHalvesAwayFromZeroAndSaturates) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    struct Caso {
        double v, escala;
        std::int32_t esperado;
    };
    // For 10.5 at 1.5 the product 15.75 gives 16, whereas rounding 10.5 to 11 before scaling would
    // give 16.5 and so 17. NaN on either side of the product must end as 0.
    const Caso casos[] = {
        {10.333, 1.5, 15},           // 15.4995
        {10.5, 1.5, 16},             // 15.75
        {-0.5, 1, -1},               // half away from zero, not to even
        {0.5, 1, 1},
        {2.5, 1, 3},
        {-2.5, 1, -3},
        {-0.4, 1, 0},
        {1e12, 1, kMax},
        {-1e12, 1, kMin},
        {2147483647.4, 1, kMax},
        {2147483646.6, 1, kMax},     // rounds onto the largest value exactly
        {-2147483648.4, 1, kMin},
        {1e308, 10, kMax},           // the product overflows to infinity
        {-1e308, 10, kMin},
        {std::nan(""), 1, 0},
        {100, std::nan(""), 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.v << " × " << c.escala);
        EXPECT_EQ(janelas::para_fisico(c.v, c.escala), c.esperado);
    }
}

struct Mover : testes::AppFalsa {
    std::size_t lotes() const { return contar_prefixo("webview.mover_lote"); }
    // The loop does not stop at the first match, so the latest batch in the record wins; with no
    // batch the result is an empty string.
    std::string ultimo_lote() const {
        std::string r;
        for (const auto& l : plat.registro())
            if (l.starts_with("webview.mover_lote")) r = l;
        return r;
    }
};

// Every coordinate is scaled by 1.5: 10.5 becomes 15.75 and so 16, 20 becomes 30, and -0.4 becomes
// -0.6 and so -1.
TEST_F(Mover, MovesTheTabAndItsFrameBarInOneBatchAtTheMainWindowsScale) {
    criar_principal();
    criar_webview("site-1-a");
    criar_webview("moldura-site-1-a");
    plat.ajustar([](auto& s) { s.escala["main"] = 1.5; });
    // The label "sumiu" has no webview and must drop out without failing the call or the items
    // around it; the unknown key "extra" is ignored.
    const auto r = chamar("janelas_mover", R"({"itens":[{"rotulo":"site-1-a","x":10.5,"y":20,"extra":true},
                                                         {"rotulo":"sumiu","x":1,"y":1},
                                                         {"rotulo":"moldura-site-1-a","x":10.333,"y":-0.4}]})");
    EXPECT_EQ(r.tipo, Recebido::Tipo::json);
    EXPECT_EQ(r.texto, "null");
    plat.processar();
    // A count of one shows that the tab and its bar share a batch, instead of moving one after the
    // other.
    EXPECT_EQ(lotes(), 1u);
    EXPECT_EQ(ultimo_lote(), "webview.mover_lote site-1-a@16,30 moldura-site-1-a@15,-1");
}

// No main window is created here, so the coordinates are only rounded and saturated: -0.5 goes to
// -1 and 1e12 stops at 2147483647.
TEST_F(Mover, WithoutAMainWindowTheScaleIsOne) {
    ASSERT_TRUE(plat.janelas().criar("flutuante", {}));
    criar_webview("site-2-b", "flutuante");
    plat.ajustar([](auto& s) { s.escala["flutuante"] = 2; });
    chamar("janelas_mover", R"({"itens":[{"rotulo":"site-2-b","x":-0.5,"y":1e12}]})");
    plat.processar();
    EXPECT_EQ(ultimo_lote(), "webview.mover_lote site-2-b@-1,2147483647");
}

// Both calls still answer null. The empty list ends before anything is posted, while for the
// unknown label the queue is run first, so a batch waiting there would be counted.
TEST_F(Mover, NothingMovesForAnEmptyListOrOnlyLabelsWithoutWebview) {
    criar_principal();
    EXPECT_EQ(chamar("janelas_mover", R"({"itens":[]})").texto, "null");
    EXPECT_EQ(plat.processar(), 0u);  // nothing was posted at all
    EXPECT_EQ(chamar("janelas_mover", R"({"itens":[{"rotulo":"nenhum","x":1,"y":2}]})").texto, "null");
    plat.processar();
    EXPECT_EQ(lotes(), 0u);
}

// Destroying the window takes its webview along, so the first move finds no target. The label must
// then lead to the new webview and not to a remembered one; at scale one, 7 and 8 arrive
// unchanged.
TEST_F(Mover, AWebviewRecreatedUnderTheSameLabelIsTheOneThatMoves) {
    ASSERT_TRUE(plat.janelas().criar("flutuante", {}));
    criar_webview("site-3-c", "flutuante");
    ASSERT_TRUE(plat.janelas().destruir("flutuante"));
    chamar("janelas_mover", R"({"itens":[{"rotulo":"site-3-c","x":5,"y":5}]})");
    plat.processar();
    EXPECT_EQ(lotes(), 0u);
    ASSERT_TRUE(plat.janelas().criar("flutuante", {}));
    criar_webview("site-3-c", "flutuante");
    chamar("janelas_mover", R"({"itens":[{"rotulo":"site-3-c","x":7,"y":8}]})");
    plat.processar();
    EXPECT_EQ(ultimo_lote(), "webview.mover_lote site-3-c@7,8");
}

// The webview exists, so only the faulty body can hold a move back. Numbers written as text are
// refused, not converted.
TEST_F(Mover, AnItemWithoutItsFieldsFailsTheCallBeforeAnythingMoves) {
    criar_principal();
    criar_webview("site-4-d");
    struct Caso {
        const char* nome;
        const char* corpo;
        const char* trecho;
    };
    const Caso casos[] = {
        {"sem y", R"({"itens":[{"rotulo":"site-4-d","x":1}]})", "falta o campo y"},
        {"x texto", R"({"itens":[{"rotulo":"site-4-d","x":"1","y":1}]})", "o campo x não é um número"},
        {"rotulo número", R"({"itens":[{"rotulo":4,"x":1,"y":1}]})", "o campo rotulo não é texto"},
        {"sem itens", R"({})", "itens"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = chamar("janelas_mover", c.corpo);
        EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
        EXPECT_NE(r.texto.find(c.trecho), std::string::npos) << r.texto;
    }
    // The queue is run before counting, otherwise a batch posted by a refused call would go
    // unnoticed.
    plat.processar();
    EXPECT_EQ(lotes(), 0u);
}

}  // namespace
