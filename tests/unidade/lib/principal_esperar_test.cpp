// Questions to the main thread from a task: answered, or "no answer" when the main loop has ended and dropped the
// question. The clock here never moves, so only the dropped question itself can free the waiting task.
#include "base/relogio.hpp"
#include "base/runtime.hpp"
#include "lib/aplicacao.hpp"
#include "lib/principal_esperar.hpp"
#include "plataforma/falsa/falsa.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace {

using namespace qel;
using plataforma::falsa::PlataformaFalsa;

struct PrincipalEsperar : ::testing::Test {
    PlataformaFalsa plat;
    base::Runtime runtime{base::Runtime::Opcoes{2, 2}};
    base::RelogioFalso relogio;
    Aplicacao app{plat, runtime, relogio, {}, {"/opt/qel/qel"}};

    void SetUp() override {
        runtime.definir_principal([this](std::function<void()> fn) { plat.app().postar(std::move(fn)); });
    }
    void TearDown() override { runtime.parar(); }

    // Ends the fake main loop, as closing the main window does: later posts are dropped.
    void encerrar_loop() {
        plat.app().sair(0);
        ASSERT_EQ(plat.app().rodar(), 0);
    }
    // The task's result, or none when it is still waiting after a generous bound (only a regression takes that long).
    template <typename T, typename F>
    std::optional<std::optional<T>> numa_tarefa(F pergunta) {
        auto p = std::make_shared<std::promise<std::optional<T>>>();
        auto f = p->get_future();
        runtime.tarefa([p, pergunta]() mutable { p->set_value(pergunta()); });
        if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
        return f.get();
    }
};

TEST_F(PrincipalEsperar, PerguntaRespondidaPeloLoop) {
    auto p = std::make_shared<std::promise<std::optional<int>>>();
    auto f = p->get_future().share();
    runtime.tarefa([this, p] { p->set_value(no_principal_ate(app, std::chrono::seconds(10), [] { return 7; })); });
    // The main thread answers while its loop still runs.
    std::thread encerrar([this, f] {
        f.wait();
        plat.app().sair(0);
    });
    EXPECT_EQ(plat.app().rodar(), 0);
    encerrar.join();
    EXPECT_EQ(f.get(), std::optional<int>(7));
}

TEST_F(PrincipalEsperar, PerguntaDescartadaDepoisDoLoopNaoPrendeATarefa) {
    encerrar_loop();
    const auto r = numa_tarefa<int>([this] { return no_principal_ate(app, std::chrono::seconds(10), [] { return 7; }); });
    ASSERT_TRUE(r.has_value()) << "a tarefa ficou esperando uma pergunta que ninguém vai responder";
    EXPECT_EQ(*r, std::nullopt);
}

TEST_F(PrincipalEsperar, PedidoDescartadoDepoisDoLoopNaoPrendeATarefa) {
    encerrar_loop();
    const auto r = numa_tarefa<int>([this] {
        return no_principal_responder<int>(app, std::chrono::seconds(10), [](auto responder) { responder(7); });
    });
    ASSERT_TRUE(r.has_value()) << "a tarefa ficou esperando um pedido que ninguém vai começar";
    EXPECT_EQ(*r, std::nullopt);
}

TEST_F(PrincipalEsperar, PedidoQueRespondeDepoisDeRodarNaoViraSemResposta) {
    // The work answers later, after the posted function has run and gone: that is not a dropped question.
    auto responder_guardado = std::make_shared<std::promise<std::function<void(int)>>>();
    auto guardado = responder_guardado->get_future().share();
    auto p = std::make_shared<std::promise<std::optional<int>>>();
    auto f = p->get_future();
    runtime.tarefa([this, p, responder_guardado] {
        p->set_value(no_principal_responder<int>(app, std::chrono::seconds(10), [responder_guardado](auto responder) {
            responder_guardado->set_value(responder);
        }));
    });
    std::thread encerrar([this, guardado] {
        guardado.wait();
        plat.app().sair(0);
    });
    EXPECT_EQ(plat.app().rodar(), 0);
    encerrar.join();
    EXPECT_EQ(f.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "respondeu antes da obra";
    guardado.get()(9);
    EXPECT_EQ(f.get(), std::optional<int>(9));
}

}  // namespace
