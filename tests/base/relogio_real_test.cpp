// The real clock's pauses and the program's end: a pause ends early when the program is ending, and every pause
// after that ends at once; a pause given a flag ends early once the flag is set and the sleepers are woken.
#include "base/relogio.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/runtime.hpp"

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(RelogioReal, EncerrarAcordaAsPausasEEncurtaAsSeguintes) {
  Runtime runtime{Runtime::Opcoes{1, 1}};
  RelogioReal relogio(runtime);
  EXPECT_FALSE(relogio.encerrado());
  const auto inicio = std::chrono::steady_clock::now();
  relogio.dormir(20ms);  // an ordinary pause lasts its time
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 20ms);
  std::thread pausa([&] { relogio.dormir(1h); });
  relogio.encerrar();
  pausa.join();  // would hang for an hour without the wake-up
  EXPECT_TRUE(relogio.encerrado());
  relogio.dormir(1h);  // and at once from now on
  runtime.parar();
}

TEST(RelogioReal, UmaPausaComSinalAcabaQuandoOSinalVem) {
  Runtime runtime{Runtime::Opcoes{1, 1}};
  RelogioReal relogio(runtime);
  std::atomic<bool> sinal{false};
  const auto inicio = std::chrono::steady_clock::now();
  relogio.dormir_ate(20ms, sinal);  // without the flag, its whole time
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 20ms);
  std::atomic<bool> dormindo{false};
  std::thread pausa([&] {
    dormindo = true;
    relogio.dormir_ate(1h, sinal);
  });
  while (!dormindo) std::this_thread::yield();
  sinal = true;
  relogio.acordar_todos();
  pausa.join();  // would hang for an hour without the wake-up
  relogio.dormir_ate(1h, sinal);  // a flag already set: no pause at all
  EXPECT_FALSE(relogio.encerrado()) << "waking is not the program's end";
  runtime.parar();
}

}  // namespace
}  // namespace base
