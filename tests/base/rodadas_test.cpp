// A watch's rounds while its subject is there: none before the subject comes, one per interval while it stays, none
// once a round finds it gone, back with the next arrival; a subject that comes while a round is looking is not
// lost; the owner gone, a scheduled round does nothing.
#include "base/rodadas.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace base {
namespace {

using namespace std::chrono_literals;

struct Vigia {
  RelogioFalso relogio;
  Rodadas rodadas{relogio, 500ms};
  bool presente = false;
  int vistas = 0;
  Vigia() {
    rodadas.definir([this] {
      ++vistas;
      return presente;
    });
  }
};

TEST(Rodadas, RunOnlyWhileTheSubjectIsThere) {
  Vigia v;
  v.relogio.avancar(10s);
  EXPECT_EQ(v.vistas, 0) << "nothing armed them";
  EXPECT_EQ(v.relogio.temporizadores_pendentes(), 0u);

  v.presente = true;
  v.rodadas.armar();
  v.rodadas.armar();  // a second arrival while they run adds no second chain
  EXPECT_TRUE(v.rodadas.armadas());
  v.relogio.avancar(2s);
  EXPECT_EQ(v.vistas, 4);
  EXPECT_EQ(v.relogio.temporizadores_pendentes(), 1u);

  // Gone: the next round sees it and is the last one.
  v.presente = false;
  v.relogio.avancar(500ms);
  EXPECT_EQ(v.vistas, 5);
  EXPECT_FALSE(v.rodadas.armadas());
  EXPECT_EQ(v.relogio.temporizadores_pendentes(), 0u);
  v.relogio.avancar(1h);
  EXPECT_EQ(v.vistas, 5);

  // Back: the rounds start from its arrival.
  v.relogio.avancar(200ms);
  v.presente = true;
  v.rodadas.armar();
  v.relogio.avancar(499ms);
  EXPECT_EQ(v.vistas, 5);
  v.relogio.avancar(1ms);
  EXPECT_EQ(v.vistas, 6);
}

// The subject comes on another thread right after a round looked and found nothing: that round does not end them.
TEST(Rodadas, AnArrivalDuringTheRoundThatFoundNothingKeepsThemGoing) {
  RelogioFalso relogio;
  Rodadas rodadas{relogio, 500ms};
  int vistas = 0;
  bool presente = false;
  rodadas.definir([&] {
    ++vistas;
    const bool visto = presente;
    if (vistas == 1) {
      presente = true;
      rodadas.armar();
    }
    return visto;
  });
  rodadas.armar();
  relogio.avancar(500ms);
  EXPECT_EQ(vistas, 1);
  EXPECT_TRUE(rodadas.armadas());
  relogio.avancar(500ms);
  EXPECT_EQ(vistas, 2);
  EXPECT_EQ(relogio.temporizadores_pendentes(), 1u);
}

TEST(Rodadas, WithoutARoundOrWithTheOwnerGoneNothingRuns) {
  RelogioFalso relogio;
  {
    Rodadas sem_rodada{relogio, 500ms};
    sem_rodada.armar();
    EXPECT_FALSE(sem_rodada.armadas());
    EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
  }
  std::atomic<int> vistas{0};
  {
    Rodadas rodadas{relogio, 500ms};
    rodadas.definir([&] {
      ++vistas;
      return true;
    });
    rodadas.armar();
  }
  relogio.avancar(5s);
  EXPECT_EQ(vistas.load(), 0);
  EXPECT_EQ(relogio.temporizadores_pendentes(), 0u);
}

}  // namespace
}  // namespace base
