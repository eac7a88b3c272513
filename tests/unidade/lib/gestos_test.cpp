// Gestures as operating-system input, on the fake input that records what the Windows input API would be sent.
#include "lib/gestos.hpp"
#include "tests/unidade/comum/app_falsa.hpp"

#include <gtest/gtest.h>

namespace {

using namespace qel;
using plataforma::PontoTela;
using plataforma::falsa::ChamadaEntrada;
using plataforma::falsa::RegistroTeclado;
using TipoEntrada = ChamadaEntrada::Tipo;
namespace f = plataforma::falsa;

struct Gestos : testes::AppFalsa {
    void SetUp() override {
        AppFalsa::SetUp();
        plat.ajustar([](auto& s) { s.cursor = std::pair{500, 400}; });
    }
    std::vector<ChamadaEntrada> entradas() { return plat.entrada_falsa().chamadas(); }
    PontoTela cursor() {
        const auto c = plat.sistema_falso().cursor.value();
        return {c.first, c.second};
    }
    // The delayed restore: the clock's timer, then its post to the main thread.
    void passar(int ms) {
        relogio.avancar(std::chrono::milliseconds(ms));
        plat.processar();
    }
};

constexpr std::uint32_t U = f::kTeclaUnicode, UP = f::kTeclaUnicode | f::kTeclaSoltar, S = f::kTeclaSoltar;

TEST_F(Gestos, TypingBuildsOneBatchOfUtf16RecordsThenTheNamedKey) {
    struct Caso {
        const char* corpo;
        std::vector<RegistroTeclado> lote;  // empty: nothing sent
    };
    const std::vector<Caso> casos{
        {R"({"texto":"é"})", {{0, 0xE9, U}, {0, 0xE9, UP}}},
        // Outside the basic plane: high surrogate pressed and released, then the low one.
        {R"({"texto":"😀"})", {{0, 0xD83D, U}, {0, 0xD83D, UP}, {0, 0xDE00, U}, {0, 0xDE00, UP}}},
        {R"({"texto":"a","tecla":"enter"})", {{0, 'a', U}, {0, 'a', UP}, {0x0D, 0, 0}, {0x0D, 0, S}}},
        {R"({"tecla":"tab"})", {{0x09, 0, 0}, {0x09, 0, S}}},
        {R"({"tecla":"apagar"})", {{0x08, 0, 0}, {0x08, 0, S}}},
        {R"({"tecla":"direita"})", {{0x27, 0, 0}, {0x27, 0, S}}},
        {R"({"tecla":"esquerda"})", {{0x25, 0, 0}, {0x25, 0, S}}},
        // Unknown names are compared byte for byte and ignored; the text still goes.
        {R"({"texto":"b","tecla":"Enter"})", {{0, 'b', U}, {0, 'b', UP}}},
        {R"({"tecla":"Enter"})", {}},
        {R"({"tecla":"espaco"})", {}},
        {R"({"texto":""})", {}},
        {R"({})", {}},
    };
    for (const auto& c : casos) {
        plat.entrada_falsa().esquecer();
        const auto r = chamar("gesto_teclar", c.corpo);
        EXPECT_EQ(r.tipo, f::Recebido::Tipo::json) << c.corpo;
        EXPECT_EQ(r.texto, "null") << c.corpo;
        const auto e = entradas();
        if (c.lote.empty()) {
            EXPECT_TRUE(e.empty()) << c.corpo;
            continue;
        }
        ASSERT_EQ(e.size(), 1u) << c.corpo;  // one batch
        EXPECT_EQ(e[0].tipo, TipoEntrada::teclado);
        EXPECT_EQ(e[0].lote, c.lote) << c.corpo;
    }
}

TEST_F(Gestos, IllFormedUtf8TypesReplacementCharactersNeverTheBytesMeaning) {
    // An overlong "/" (C0 AF) and a lone continuation byte must not type a character they only look like; a
    // truncated sequence at the end must not swallow the text before it.
    plat.entrada_falsa().teclar("a\xC0\xAF\x80" "b\xE2\x82", std::nullopt);
    const auto e = entradas();
    ASSERT_EQ(e.size(), 1u);
    std::vector<std::uint16_t> digitados;
    for (const auto& r : e[0].lote)
        if (!(r.flags & f::kTeclaSoltar)) digitados.push_back(r.scan);
    EXPECT_EQ(digitados, (std::vector<std::uint16_t>{'a', 0xFFFD, 0xFFFD, 0xFFFD, 'b', 0xFFFD}));
}

TEST_F(Gestos, ClickMovesPressesReleasesAndPutsTheCursorBack60msLater) {
    EXPECT_EQ(chamar("gesto_clicar_tela", R"({"x":10,"y":-20})").texto, "null");
    auto e = entradas();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].tipo, TipoEntrada::cursor_ler);
    EXPECT_EQ(e[1].ponto, (PontoTela{10, -20}));  // unclamped: a point left of the first screen
    EXPECT_EQ(e[2].flags, f::kMouseEsquerdoDesce);
    EXPECT_EQ(e[3].flags, f::kMouseEsquerdoSobe);
    passar(59);
    EXPECT_EQ(cursor(), (PontoTela{10, -20}));
    passar(1);
    EXPECT_EQ(cursor(), (PontoTela{500, 400}));
    EXPECT_EQ(entradas().size(), 5u);
}

TEST_F(Gestos, RightClickAndClickWithoutReturn) {
    chamar("gesto_clicar_tela", R"({"x":1,"y":2,"direito":true,"voltar":false})");
    auto e = entradas();
    ASSERT_EQ(e.size(), 3u);  // no read: nothing to put back
    EXPECT_EQ(e[0].tipo, TipoEntrada::cursor_mover);
    EXPECT_EQ(e[1].flags, f::kMouseDireitoDesce);
    EXPECT_EQ(e[2].flags, f::kMouseDireitoSobe);
    passar(100);
    EXPECT_EQ(cursor(), (PontoTela{1, 2}));
    EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
}

TEST_F(Gestos, WheelDeltaPassesUnscaledAndTheCursorReturns) {
    chamar("gesto_rolar_tela", R"({"x":300,"y":200,"delta":-480})");
    auto e = entradas();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].ponto, (PontoTela{300, 200}));
    EXPECT_EQ(e[2].flags, f::kMouseRoda);
    EXPECT_EQ(e[2].dados, -480);
    passar(60);
    EXPECT_EQ(cursor(), (PontoTela{500, 400}));
}

// Two gestures 30 ms apart: the cursor ends where the user left it, not at the first gesture's point.
TEST_F(Gestos, SecondGestureWithinTheDelayKeepsTheFirstSavedPosition) {
    chamar("gesto_clicar_tela", R"({"x":10,"y":10})");
    passar(30);
    chamar("gesto_rolar_tela", R"({"x":20,"y":20,"delta":24})");
    passar(30);
    EXPECT_EQ(cursor(), (PontoTela{20, 20}));  // the first restore was moved later
    passar(30);
    EXPECT_EQ(cursor(), (PontoTela{500, 400}));
    passar(200);
    EXPECT_EQ(cursor(), (PontoTela{500, 400}));
    // And the next gesture, long after, saves afresh.
    plat.ajustar([](auto& s) { s.cursor = std::pair{7, 8}; });
    chamar("gesto_clicar_tela", R"({"x":1,"y":1})");
    passar(60);
    EXPECT_EQ(cursor(), (PontoTela{7, 8}));
}

TEST_F(Gestos, UnreadableCursorStillClicksButPutsNothingBack) {
    plat.ajustar([](auto& s) { s.cursor_ilegivel = true; });
    chamar("gesto_clicar_tela", R"({"x":5,"y":6})");
    const auto e = entradas();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_FALSE(e[0].ponto.has_value());
    EXPECT_EQ(e[2].flags, f::kMouseEsquerdoDesce);
    passar(100);
    EXPECT_EQ(entradas().size(), 4u);
    EXPECT_EQ(chamar("gesto_cursor_ir", R"({"x":1,"y":1})").texto, "null");
}

TEST_F(Gestos, CursorGoAnswersTheEarlierPositionAndRestoresExactly) {
    EXPECT_EQ(chamar("gesto_cursor_ir", R"({"x":-5,"y":9})").texto, "[500,400]");
    EXPECT_EQ(cursor(), (PontoTela{-5, 9}));
    EXPECT_EQ(chamar("gesto_cursor_ir", R"({"x":500,"y":400})").texto, "[-5,9]");
    EXPECT_EQ(cursor(), (PontoTela{500, 400}));
    passar(100);
    EXPECT_EQ(cursor(), (PontoTela{500, 400}));  // no restore of its own
}

TEST_F(Gestos, BadArgumentsAreRefusedBeforeAnythingHappens) {
    for (const char* corpo : {R"({"y":1})", R"({"x":"1","y":1})", R"({"x":1,"y":1,"direito":"sim"})", R"({"x":2147483648,"y":0})"}) {
        EXPECT_EQ(chamar("gesto_clicar_tela", corpo).tipo, f::Recebido::Tipo::erro) << corpo;
    }
    EXPECT_EQ(chamar("gesto_rolar_tela", R"({"x":1,"y":1})").tipo, f::Recebido::Tipo::erro);
    EXPECT_EQ(chamar("gesto_teclar", R"({"texto":5})").tipo, f::Recebido::Tipo::erro);
    EXPECT_TRUE(entradas().empty());
}

TEST(GestosConstantes, RestoreDelay) { EXPECT_EQ(qel::kDevolverCursor, std::chrono::milliseconds(60)); }

}  // namespace
