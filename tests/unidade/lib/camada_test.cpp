// Command bodies held in the command layer: the index cap arithmetic, the order of the model releases and of
// switching the voice off, the 3D settings record, the news limit and the download start.
#include "nucleo/comandos_camada.hpp"

#include "base/runtime.hpp"
#include "base/unico.hpp"
#include "tests/unidade/comum/app_falsa.hpp"
#include "lib/processo.hpp"

#include <cstdlib>
#include <thread>

namespace {

using namespace qel;
using namespace qel::camada;

// The atomic holds bytes while both functions speak in mebibytes: 1500 × 1,048,576 is
// 1,572,864,000.
TEST(Camada, TheCapIsReadAndWrittenInWholeMebibytes) {
    std::atomic<std::uint64_t> teto{1'572'864'000};
    EXPECT_EQ(teto_mb(teto), 1500u);
    definir_teto_mb(teto, 2048);
    // The suffix is needed because 2048 << 20 is 2^31, which does not fit a 32-bit int.
    EXPECT_EQ(teto.load(), 2048ull << 20);
    EXPECT_EQ(teto_mb(teto), 2048u);
    teto = (3ull << 20) - 1;  // rounded down
    EXPECT_EQ(teto_mb(teto), 2u);
}

TEST(Camada, PagesLeftUnderTheCap) {
    struct Caso {
        std::uint64_t teto, tamanho, esperado;
    };
    // A page counts as 450 bytes and the division rounds down: 450 bytes left give 1, 449 give 0,
    // and an empty index gives 1,048,576,000 / 450 = 2,330,168. A size above the cap must give 0,
    // since the unsigned subtraction would otherwise wrap to a huge number.
    const Caso casos[] = {
        {1'048'576'000, 1'048'575'550, 1},
        {1'048'576'000, 1'048'575'551, 0},
        {1'048'576'000, 1'048'576'000, 0},
        {1'048'576'000, 2'000'000'000, 0},
        {1'048'576'000, 0, 2'330'168},
        {0, 0, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.teto << " - " << c.tamanho);
        EXPECT_EQ(rotas_restantes(c.teto, c.tamanho), c.esperado);
    }
}

// The engine callback runs in both cases and comes first; the classifier callback runs only when
// the voice flag is off.
TEST(Camada, OnDemandReleaseKeepsTheClassifierWhileTheVoiceIsOn) {
    Processo processo;
    for (const bool voz : {true, false}) {
        SCOPED_TRACE(voz ? "voz ligada" : "voz desligada");
        processo.voz_ligada = voz;
        std::vector<std::string> feitos;
        sob_demanda_soltar(processo, [&] { feitos.push_back("motor"); }, [&] { feitos.push_back("classificador"); });
        EXPECT_EQ(feitos, (voz ? std::vector<std::string>{"motor"} : std::vector<std::string>{"motor", "classificador"}));
    }
    // After switching the voice off both go.
    processo.voz_ligada = true;
    // Switching off clears the flag in the same Processo, which is what lets the release below
    // reach the classifier too.
    voz_desligar(processo, [] {}, [](std::string_view) {});
    std::vector<std::string> feitos;
    sob_demanda_soltar(processo, [&] { feitos.push_back("motor"); }, [&] { feitos.push_back("classificador"); });
    EXPECT_EQ(feitos.size(), 2u);
}

// Each callback reads the flag at the moment it runs, so the recorded texts reveal the order:
// still on during the release, already off when the line is logged. Clearing the flag too late
// would add " (ligada)" to the second text.
TEST(Camada, SwitchingTheVoiceOffFreesThenClearsThenLogs) {
    Processo processo;
    processo.voz_ligada = true;
    std::vector<std::string> feitos;
    voz_desligar(
        processo, [&] { feitos.push_back(std::string("soltar, voz ") + (processo.voz_ligada ? "ligada" : "desligada")); },
        [&](std::string_view linha) { feitos.push_back(std::string(linha) + (processo.voz_ligada ? " (ligada)" : "")); });
    EXPECT_EQ(feitos, (std::vector<std::string>{"soltar, voz ligada", "desligada (memória liberada)"}));
    EXPECT_FALSE(processo.voz_ligada);
}

TEST(Camada, ThreeDSettingsRecord) {
    struct Caso {
        bool recurso;
        std::uint8_t forca;
        bool definido, ligado;
        bool modo;
    };
    // The record's ligado comes from tres_d_recurso, not from tres_d_ligado, which shows only
    // through modo. In the second row the mode is on but the feature is off, so modo is false.
    const Caso casos[] = {
        {true, 70, true, true, true},
        {false, 70, true, true, false},  // the mode counts only while the feature is enabled
        {true, 0, false, false, false},
        {false, 100, false, false, false},
    };
    ::unsetenv("QEL_TESTE_LOG");
    Processo p;
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.recurso << c.ligado);
        p.tres_d_recurso = c.recurso;
        p.tres_d_forca = c.forca;
        p.tres_d_definido = c.definido;
        p.tres_d_ligado = c.ligado;
        const auto a = tres_d_ajustes(p);
        EXPECT_EQ(a.ligado, c.recurso);
        EXPECT_EQ(a.forca, c.forca);
        EXPECT_EQ(a.definido, c.definido);
        EXPECT_EQ(a.modo, c.modo);
        EXPECT_FALSE(a.depurar);
    }
    ::setenv("QEL_TESTE_LOG", "", 1);  // present, even empty
    // Only the presence of the variable counts, not its content. It is removed again afterwards
    // because the environment is shared by the whole test process.
    EXPECT_TRUE(tres_d_ajustes(p).depurar);
    ::unsetenv("QEL_TESTE_LOG");
}

// A separate name is needed because GoogleTest does not let TEST and TEST_F share one suite.
struct CamadaComandos : testes::AppFalsa {};

// The reply is compared as text, so renaming or reordering a key breaks this test even if the
// values stay right.
TEST_F(CamadaComandos, TheThreeDSettingsCommandAnswersItsKeysInOrder) {
    ::unsetenv("QEL_TESTE_LOG");
    auto& p = processo(app);
    p.tres_d_recurso = true;
    p.tres_d_forca = 55;
    p.tres_d_definido = false;
    p.tres_d_ligado = true;
    EXPECT_EQ(chamar("tres_d_ajustes", "{}").texto, R"({"ligado":true,"forca":55,"definido":false,"modo":true,"depurar":false})");
}

// APPDATA is removed so that the machine's own environment cannot change the answer; without it
// the reply is a plain JSON false, not an error.
TEST_F(CamadaComandos, PinnedShortcutAnswersFromTheBlockingPool) {
    ::unsetenv("APPDATA");
    const auto r = chamar("barra_fixada", "{}");
    EXPECT_EQ(r.tipo, plataforma::falsa::Recebido::Tipo::json);
    EXPECT_EQ(r.texto, "false");
}

// The push runs only after the save callback returns success. A failed save hands its error text
// back unchanged and leaves the counter at 1.
TEST(Camada, SavingThreeDSettingsPushesThemOnlyWhenSaved) {
    int enviados = 0;
    const auto enviar = [&] { ++enviados; };
    EXPECT_TRUE(tres_d_definir([] { return std::expected<void, std::string>{}; }, enviar).has_value());
    EXPECT_EQ(enviados, 1);
    const auto r = tres_d_definir([] { return std::expected<void, std::string>(std::unexpected("disco cheio")); }, enviar);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "disco cheio");
    EXPECT_EQ(enviados, 1);
}

TEST(Camada, NewsAsksForSixAndKeepsAtMostSixInOrder) {
    std::size_t pedido = 0;
    const auto lista = fonte_noticias(
        [&](const std::string& termo, std::size_t limite) {
            // The source ignores the limit and returns eight entries, so asking for six is not
            // enough: the result must also be cut, keeping the first six in their order.
            pedido = limite;
            std::vector<std::string> r;
            for (int i = 0; i < 8; ++i) r.push_back(termo + std::to_string(i));
            return r;
        },
        "copa");
    EXPECT_EQ(pedido, 6u);
    EXPECT_EQ(lista, (std::vector<std::string>{"copa0", "copa1", "copa2", "copa3", "copa4", "copa5"}));
}

TEST(Camada, TheDownloadIsPreparedFirstAndRunsOnTheRuntime) {
    base::Runtime runtime{base::Runtime::Opcoes{2, 1}};
    std::vector<std::string> feitos;
    // The download lambda captures this by copy, yet the wait below sees the value set through
    // that copy, so copies share one result.
    base::Unico<std::thread::id> onde;
    motor_baixar(runtime, [&] { feitos.push_back("preparado"); }, [onde] { onde.definir(std::this_thread::get_id()); });
    // Read without a lock right after the call returns, which holds only because the preparation
    // has finished by then.
    EXPECT_EQ(feitos, std::vector<std::string>{"preparado"});
    // The wait is bounded, so a download that never starts fails the test instead of hanging it; a
    // thread id different from the caller's shows it ran elsewhere.
    const auto id = onde.esperar_por(std::chrono::seconds(10));
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(*id != std::this_thread::get_id());
}

}  // namespace
