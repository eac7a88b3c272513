// Memory reservation for the visible tabs: the budget, the targets and their order, released processes and the
// log line, on the fake back end.
#include "memoria/reservar.hpp"

#include "tests/unidade/comum/app_falsa.hpp"
#include "memoria/memoria.hpp"
#include "memoria/travadas.hpp"

#include <fstream>
#include <thread>

namespace {

using namespace qel;
using namespace qel::memoria;
using plataforma::falsa::Recebido;

TEST(Orcamento, IsAThirdAndABitOfTheMemoryCapped) {
    struct Caso {
        std::optional<std::uint64_t> total;
        std::uint64_t esperado;
    };
    const Caso casos[] = {
        {16384, 2560},  // 35 % would be 5,734
        {4096, 1433},
        {7314, 2559},
        {7315, 2560},
        {0, 0},
        {std::nullopt, 2560},
        {std::numeric_limits<std::uint64_t>::max(), 2560},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.total ? std::to_string(*c.total) : "sem total");
        EXPECT_EQ(orcamento_mb(c.total), c.esperado);
    }
}

TEST(Alvos, InfrastructureFirstThenVisibleRenderersEachInListOrder) {
    const std::vector<ProcessoMotor> processos = {
        {20, kTipoRenderizador, {7, 8}}, {11, kTipoNavegador, {}}, {21, kTipoRenderizador, {9}},
        {10, kTipoGpu, {}},              {22, kTipoRenderizador, {}}, {30, 3, {8}},  // a utility process is never a target
        {23, kTipoRenderizador, {1, 8}},
    };
    const auto alvos = alvos_reserva(processos, {8});
    struct Esperado {
        std::uint32_t pid;
        std::uint64_t teto, piso;
        std::uint8_t classe;
    };
    const Esperado esperados[] = {{11, 160, 48, 1}, {10, 450, 96, 1}, {20, 700, 64, 2}, {23, 700, 64, 2}};
    ASSERT_EQ(alvos.size(), std::size(esperados));
    for (std::size_t i = 0; i < alvos.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(alvos[i].pid, esperados[i].pid);
        EXPECT_EQ(alvos[i].teto_mb, esperados[i].teto);
        EXPECT_EQ(alvos[i].piso_mb, esperados[i].piso);
        EXPECT_EQ(alvos[i].classe, esperados[i].classe);
    }
}

// The shell (pid 1000), the engine's GPU (10) and browser (11) processes, and renderers for the shell page (12),
// a visible tab (13) and a hidden tab (14).
struct Reservar : testes::AppFalsa {
    void SetUp() override {
        testes::AppFalsa::SetUp();
        {
            std::lock_guard t(processos_reservados().trava);
            processos_reservados().conjunto.reset();
        }
        criar_principal();
        criar_webview("site-a");
        criar_webview("site-b");
        const auto q_main = plat.webview("main")->quadro, q_a = plat.webview("site-a")->quadro, q_b = plat.webview("site-b")->quadro;
        plat.ajustar([&](auto& s) {
            s.memoria_total_mb = 16384;
            s.memoria_livre_mb = 3000;
            s.uso_mb = {{1000, 90}, {10, 500}, {11, 60}, {12, 300}, {13, 900}, {14, 200}};
            s.processos_motor = {{10, kTipoGpu, {}},
                                 {12, kTipoRenderizador, {q_main}},
                                 {11, kTipoNavegador, {}},
                                 {13, kTipoRenderizador, {q_a}},
                                 {14, kTipoRenderizador, {q_b}}};
        });
    }
    std::vector<std::string> chamadas_memoria() const {
        std::vector<std::string> r;
        for (const auto& l : plat.registro())
            if (l.starts_with("sistema.reservar") || l.starts_with("sistema.soltar")) r.push_back(l);
        return r;
    }
    std::vector<std::string> linhas_log() const {
        std::ifstream f(dir / kArquivoTravadas);
        std::vector<std::string> r;
        for (std::string l; std::getline(f, l);) r.push_back(l.substr(l.find('\t') + 1));  // without the time
        return r;
    }
};

TEST_F(Reservar, ReservesOwnProcessThenInfrastructureThenVisibleRenderersAndReleasesHiddenOnes) {
    const auto r = chamar("memoria_reservar", R"({"visiveis":["site-a","sem-webview"]})");
    ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
    // Own use 90 → floor 120; GPU 500 → ceiling 450; browser 60; shell renderer 300; visible renderer 900 → 700.
    EXPECT_EQ(r.texto, R"({"reservado_mb":1630,"processos":5,"soltos":0})");
    const std::vector<std::string> esperado = {
        "sistema.reservar 1000 120 632", "sistema.reservar 10 450 962", "sistema.reservar 11 60 572",
        "sistema.reservar 12 300 812",   "sistema.reservar 13 700 1212", "sistema.soltar 14",
    };
    EXPECT_EQ(chamadas_memoria(), esperado);
    EXPECT_EQ(linhas_log(), std::vector<std::string>{"reserva\t1630 MB em 5 processos (soltos 0)\t\tram_livre=3000 MB"});
    std::lock_guard t(processos_reservados().trava);
    EXPECT_EQ(processos_reservados().conjunto, (std::set<std::uint32_t>{1000, 10, 11, 12, 13}));
}

// A system that keeps nothing resident (Linux): nothing is asked of the engine's processes, none is reserved or
// released, and the call still answers and leaves its line, with the application's own process as its one process.
TEST_F(Reservar, WhereNothingCanBeReservedTheEnginesProcessesAreLeftAlone) {
    plat.ajustar([](auto& s) { s.reserva_possivel = false; });
    for (int i = 0; i < 2; ++i) {
        const auto r = chamar("memoria_reservar", R"({"visiveis":["site-a"]})");
        ASSERT_EQ(r.tipo, Recebido::Tipo::json) << r.texto;
        EXPECT_EQ(r.texto, R"({"reservado_mb":0,"processos":1,"soltos":0})");
    }
    EXPECT_TRUE(chamadas_memoria().empty());
    EXPECT_EQ(linhas_log(), (std::vector<std::string>(2, "reserva\t0 MB em 1 processos (soltos 0)\t\tram_livre=3000 MB")));
    {
        std::lock_guard t(processos_reservados().trava);
        EXPECT_EQ(processos_reservados().conjunto, (std::set<std::uint32_t>{1000}));
    }
    // Going to the background still hands the application's own spare memory back.
    memoria_aparar(plat.sistema());
    EXPECT_EQ(chamadas_memoria(), std::vector<std::string>{"sistema.soltar 1000"});
}

TEST_F(Reservar, ARendererThatLeavesTheSetIsCountedOnceAndHiddenOnesAreReleasedEveryTime) {
    chamar("memoria_reservar", R"({"visiveis":["site-a"]})");
    EXPECT_EQ(chamar("memoria_reservar", R"({"visiveis":["site-a"]})").texto, R"({"reservado_mb":1630,"processos":5,"soltos":0})");
    // With no visible tab only the shell page's renderer counts as visible: 13 leaves the set.
    EXPECT_EQ(chamar("memoria_reservar", R"({"visiveis":[]})").texto, R"({"reservado_mb":930,"processos":4,"soltos":1})");
    EXPECT_EQ(chamar("memoria_reservar", R"({"visiveis":[]})").texto, R"({"reservado_mb":930,"processos":4,"soltos":0})");
    const auto c = chamadas_memoria();
    EXPECT_EQ(std::count(c.begin(), c.end(), "sistema.soltar 14"), 4);  // uncounted, at every call
    EXPECT_EQ(std::count(c.begin(), c.end(), "sistema.soltar 13"), 2);  // once as leaving, once as hidden
    const auto log = linhas_log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "reserva\t930 MB em 4 processos (soltos 1)\t\tram_livre=3000 MB");
}

TEST_F(Reservar, WhenTheBudgetRunsOutLaterTargetsReserveNothingButStillCount) {
    struct Caso {
        const char* nome;
        std::uint64_t total_mb;
        std::vector<std::string> reservas;  // the MiB asked for, in order
        std::uint64_t reservado;
    };
    const Caso casos[] = {
        // Budget 358: own 120, GPU the 238 left, nothing after.
        {"orcamento 358", 1024, {"1000 120", "10 238"}, 358},
        // Budget 134: own 120, then 14 left, under the smallest reservation.
        {"orcamento 134", 384, {"1000 120"}, 120},
        // Budget 11: not even the own process.
        {"orcamento 11", 32, {}, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        plat.ajustar([&](auto& s) { s.memoria_total_mb = c.total_mb; });
        const auto antes = chamadas_memoria().size();
        const auto r = chamar("memoria_reservar", R"({"visiveis":["site-a"]})");
        EXPECT_EQ(r.texto, R"({"reservado_mb":)" + std::to_string(c.reservado) + R"(,"processos":5,"soltos":0})");
        std::vector<std::string> pedidas;
        const auto todas = chamadas_memoria();
        for (auto i = antes; i < todas.size(); ++i)
            if (todas[i].starts_with("sistema.reservar ")) {
                const auto resto = todas[i].substr(17);
                pedidas.push_back(resto.substr(0, resto.rfind(' ')));
            }
        EXPECT_EQ(pedidas, c.reservas);
    }
}

TEST_F(Reservar, ARefusedReservationCostsNoBudget) {
    plat.ajustar([](auto& s) {
        s.memoria_total_mb = 1024;    // budget 358
        s.reserva_aceita[10] = false;  // the GPU process cannot be resized
    });
    EXPECT_EQ(chamar("memoria_reservar", R"({"visiveis":[]})").texto, R"({"reservado_mb":358,"processos":4,"soltos":0})");
    const auto c = chamadas_memoria();
    EXPECT_NE(std::find(c.begin(), c.end(), "sistema.reservar 11 60 572"), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), "sistema.reservar 12 178 690"), c.end());
}

TEST_F(Reservar, WithoutTheShellsWebviewNothingIsTouchedAndTheFailureIsLogged) {
    ASSERT_TRUE(plat.janelas().destruir("main"));
    {
        std::lock_guard t(processos_reservados().trava);
        processos_reservados().conjunto = std::set<std::uint32_t>{10, 11};
    }
    const auto r = chamar("memoria_reservar", R"({"visiveis":["site-a"]})");
    EXPECT_EQ(r.tipo, Recebido::Tipo::erro);
    EXPECT_EQ(r.texto, kErroListarProcessos);
    EXPECT_TRUE(chamadas_memoria().empty());
    EXPECT_EQ(linhas_log(), std::vector<std::string>{"reserva\tERRO não consegui listar os processos do motor"});
    std::lock_guard t(processos_reservados().trava);
    EXPECT_EQ(processos_reservados().conjunto, (std::set<std::uint32_t>{10, 11}));
}

TEST_F(Reservar, AMainThreadThatDoesNotAnswerInTimeFailsTheCall) {
    auto resposta = plat.chamar("memoria_reservar", R"({"visiveis":[]})");
    // The task is now waiting for the main thread, which this test does not serve until the limit has passed.
    for (int i = 0; i < 2000 && relogio.temporizadores_pendentes() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(relogio.temporizadores_pendentes(), 1u);
    relogio.avancar(kEsperaProcessos - std::chrono::milliseconds(1));
    EXPECT_FALSE(resposta.chegou());
    relogio.avancar(std::chrono::milliseconds(1));
    const auto r = plat.esperar(resposta);  // the late answer is served now and dropped
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->texto, kErroListarProcessos);
    EXPECT_TRUE(chamadas_memoria().empty());
}

TEST_F(Reservar, AHideToTheBackgroundReleasesWhatTheLastCallReserved) {
    chamar("memoria_reservar", R"({"visiveis":["site-a"]})");
    memoria_aparar(plat.sistema());
    const auto c = chamadas_memoria();
    for (const char* pid : {"1000", "10", "11", "12", "13"})
        EXPECT_NE(std::find(c.begin(), c.end(), std::string("sistema.soltar ") + pid), c.end()) << pid;
    std::lock_guard t(processos_reservados().trava);
    EXPECT_FALSE(processos_reservados().conjunto.has_value());
}

}  // namespace
