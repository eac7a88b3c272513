// The main-thread post on the real loop: always queued, run later on the main thread whoever posted it, each
// function under the catch-all, and refused once the loop has ended.
#include "base/log.hpp"
#include "base/thread.hpp"
#include "criar.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Registro {
    std::mutex trava;
    std::vector<std::string> passos;
    std::vector<std::string> logs;
    void anotar(std::string s) {
        std::lock_guard t(trava);
        passos.push_back(std::move(s));
    }
};

TEST(PostarGtk, QueuesFromAnyThreadRunsOnTheMainThreadAndDropsAfterTheLoop) {
    auto plat = qel::testes::criar_gtk();
    ASSERT_TRUE(plat) << "sem DISPLAY: rode sob xvfb-run";
    auto& app = plat->app();
    const auto principal = std::this_thread::get_id();

    Registro r;
    base::log_capturar([&r](std::string_view linha) {
        std::lock_guard t(r.trava);
        r.logs.emplace_back(linha);
    });

    // From the main thread, before the loop: it must not run inside postar (no re-entry of the caller).
    app.postar([&] { r.anotar(std::this_thread::get_id() == principal ? "principal" : "fora"); });
    EXPECT_TRUE(r.passos.empty());

    // From a worker, before the loop starts: it must wait for the loop, not run on the worker.
    auto t = base::Thread::iniciar("teste-postar", [&] {
        app.postar([&] { r.anotar(std::this_thread::get_id() == principal ? "trabalhador→principal" : "trabalhador→fora"); });
    });
    ASSERT_TRUE(t) << t.error();
    t->juntar();
    EXPECT_TRUE(r.passos.empty());

    // A throw is logged and the rest of the batch still runs.
    app.postar([] { throw std::runtime_error("falha de teste"); });
    app.postar([&] {
        r.anotar("depois do erro");
        app.sair(7);
    });
    EXPECT_EQ(app.rodar(), 7);

    const std::vector<std::string> esperados = {"principal", "trabalhador→principal", "depois do erro"};
    EXPECT_EQ(r.passos, esperados);

    // After the loop: dropped with a log line, and never run, even if something iterates the context later.
    bool rodou = false;
    app.postar([&] { rodou = true; });
    auto t2 = base::Thread::iniciar("teste-postar-2", [&] { app.postar([&] { rodou = true; }); });
    ASSERT_TRUE(t2);
    t2->juntar();
    base::log_capturar(nullptr);
    EXPECT_FALSE(rodou);

    std::size_t morreu = 0, descartadas = 0;
    for (const auto& l : r.logs) {
        morreu += l == "[plataforma] função postada morreu: falha de teste";
        descartadas += l == "[plataforma] função postada depois do fim do loop: descartada";
    }
    EXPECT_EQ(morreu, 1u);
    EXPECT_EQ(descartadas, 2u);
}

}  // namespace
