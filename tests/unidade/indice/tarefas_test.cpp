#include "indice/tarefas.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

namespace qel::indice {
namespace {

TEST(IndiceTarefas, ResultadosNaOrdemEmQueTerminam) {
  base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
  GrupoTarefas<int> grupo(runtime);
  std::atomic<int> comecadas{0};
  std::promise<void> solta_primeira;
  auto espera = solta_primeira.get_future().share();
  grupo.iniciar([&comecadas, espera] {
    ++comecadas;
    espera.wait();
    return 1;
  });
  grupo.iniciar([&comecadas] {
    ++comecadas;
    return 2;
  });
  // Both on pool threads before the first wait, so the caller does not take the held task itself.
  while (comecadas.load() < 2) std::this_thread::yield();
  const auto primeiro = grupo.proximo();
  ASSERT_TRUE(primeiro && *primeiro);
  EXPECT_EQ(**primeiro, 2);  // the second task finished first
  solta_primeira.set_value();
  const auto segundo = grupo.proximo();
  ASSERT_TRUE(segundo && *segundo);
  EXPECT_EQ(**segundo, 1);
  EXPECT_FALSE(grupo.proximo());  // every task taken
}

TEST(IndiceTarefas, TarefaQueLancaTerminaAnormalmente) {
  base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
  GrupoTarefas<int> grupo(runtime);
  grupo.iniciar([]() -> int { throw std::runtime_error("x"); });
  const auto r = grupo.proximo();
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
}

TEST(IndiceTarefas, NoMaximoTantasAoMesmoTempo) {
  base::Runtime runtime{base::Runtime::Opcoes{2, 32}};
  std::atomic<int> agora{0}, maximo{0};
  GrupoTarefas<int> grupo(runtime, 3);
  for (int i = 0; i < 20; ++i) {
    grupo.iniciar([&] {
      const int n = ++agora;
      int m = maximo.load();
      while (n > m && !maximo.compare_exchange_weak(m, n)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      --agora;
      return 0;
    });
  }
  int tomados = 0;
  while (grupo.proximo()) ++tomados;
  EXPECT_EQ(tomados, 20);
  // Three pool threads, plus the caller that runs a queued task while it waits.
  EXPECT_LE(maximo.load(), 4);
  EXPECT_GE(maximo.load(), 2);
}

TEST(IndiceTarefas, QuemEsperaTrabalhaComOPoolOcupado) {
  // The only pool thread is taken by a task that waits for the caller: without the caller running queued work
  // itself, this would never end.
  base::Runtime runtime{base::Runtime::Opcoes{2, 1}};
  std::promise<void> pronto;
  auto fim = pronto.get_future().share();
  runtime.bloqueante([fim] { fim.wait(); });
  GrupoTarefas<int> grupo(runtime);
  for (int i = 0; i < 5; ++i) grupo.iniciar([i] { return i; });
  std::set<int> vistos;
  while (auto r = grupo.proximo()) vistos.insert(r->value());
  EXPECT_EQ(vistos, (std::set<int>{0, 1, 2, 3, 4}));
  pronto.set_value();
}

TEST(IndiceTarefas, AbandonoCancelaAsQueFaltam) {
  base::Runtime runtime{base::Runtime::Opcoes{2, 4}};
  std::atomic<int> comecadas{0};
  Cancelamento flag;
  std::promise<void> em_curso;
  {
    GrupoTarefas<int> grupo(runtime, 1);
    flag = grupo.cancelado();
    grupo.iniciar([&, f = grupo.cancelado()] {
      ++comecadas;
      em_curso.set_value();
      while (!f->load()) std::this_thread::yield();  // a request that gives up when the flag is set
      return 0;
    });
    for (int i = 0; i < 5; ++i) {
      grupo.iniciar([&] {
        ++comecadas;
        return 0;
      });
    }
    em_curso.get_future().wait();
    EXPECT_FALSE(flag->load());
  }  // the set goes with five tasks queued and one running
  EXPECT_TRUE(flag->load());
  runtime.parar();
  EXPECT_EQ(comecadas.load(), 1);
}

}  // namespace
}  // namespace qel::indice
