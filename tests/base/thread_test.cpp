// The one way threads start: named (full name kept, OS name cut), body under the catch-all, joined by its handle.
#include "base/log.hpp"
#include "base/runtime.hpp"
#include "base/thread.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The name has 28 characters, so it shows both behaviours at once. The strings are written by the
// new thread and read only after juntar(), so they need no lock.
TEST(Thread, NamesTheThreadKeepingTheLogicalNameAndCuttingTheOsName) {
    std::string logico, os;
    auto t = base::Thread::iniciar("qel-nome-bem-comprido-demais", [&] {
        logico = base::thread_nome();
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        os = buf;
    });
    ASSERT_TRUE(t) << t.error();
    t->juntar();
    EXPECT_EQ(logico, "qel-nome-bem-comprido-demais");
    EXPECT_EQ(os, "qel-nome-bem-co");  // Linux keeps 15 bytes
}

TEST(Thread, AThrowingBodyIsLoggedAndEndsOnlyItsThread) {
    std::mutex trava;
    std::vector<std::string> linhas;
    // The sink may be called from the thread that logs, hence the lock around the vector.
    base::log_capturar([&](std::string_view l) {
        std::lock_guard g(trava);
        linhas.emplace_back(l);
    });
    auto t = base::Thread::iniciar("qel-que-falha", [] { throw std::runtime_error("sem disco"); });
    ASSERT_TRUE(t);
    t->juntar();
    // An int is no std::exception and carries no message, so this takes the other branch of the
    // catch-all. Starting it after the first join fixes the order of the two lines.
    auto u = base::Thread::iniciar("qel-que-falha-2", [] { throw 42; });
    ASSERT_TRUE(u);
    u->juntar();
    // The sink refers to this test's locals, so it is replaced before they go away.
    base::log_capturar(nullptr);
    const std::vector<std::string> esperadas = {"[thread] qel-que-falha morreu: sem disco",
                                                "[thread] qel-que-falha-2 morreu: exceção desconhecida"};
    EXPECT_EQ(linhas, esperadas);
}

TEST(Thread, TheHandleJoinsOnDestructionAndAStackSizeCanBeAsked) {
    std::atomic<bool> fim{false};
    {
        auto t = base::Thread::iniciar("qel-pilha", [&] {
            volatile char grande[4u * 1024 * 1024];  // fits only in the larger stack asked for
            // Writing both ends through volatile makes the body really touch stack about 4 MiB
            // apart.
            grande[0] = 1;
            grande[sizeof grande - 1] = grande[0];
            fim = true;
        }, base::Thread::Opcoes{16u * 1024 * 1024});
        ASSERT_TRUE(t) << t.error();
    }
    // Nothing here waits for the flag: it is sure to be set only because leaving the block joined
    // the thread.
    EXPECT_TRUE(fim);
}

TEST(Thread, JoiningFromTheThreadItselfLetsItGoOn) {
    std::atomic<bool> fim{false};
    auto dono = std::make_shared<base::Thread>();
    std::mutex pronto;
    // Held until the handle has been moved into *dono; otherwise the body could call juntar() on a
    // handle still empty or being assigned.
    pronto.lock();
    auto t = base::Thread::iniciar("qel-sozinha", [&, dono] {
        { std::lock_guard g(pronto); }  // the handle is in place
        dono->juntar();                 // would wait for itself: it detaches instead
        fim = true;
    });
    ASSERT_TRUE(t);
    *dono = std::move(*t);
    pronto.unlock();
    // A detached thread cannot be joined, so the flag is polled, for 2000 * 5 ms = 10 s of pauses
    // at most.
    for (int i = 0; i < 2000 && !fim; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fim);
}

}  // namespace
