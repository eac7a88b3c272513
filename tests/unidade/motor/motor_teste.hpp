#pragma once
// What the language model's tests share: a fresh data folder, the in-memory platform (loading the real llama.cpp
// from llama/ beside the test program), a fake clock, and the tiny generated model linked into place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/relogio.hpp"
#include "motor/motor.hpp"
#include "plataforma/falsa/falsa.hpp"
#include "tests/comum/pasta_temporaria.hpp"
#include "tests/comum/caminhos.hpp"

namespace qel::motor::testes {

namespace fs = std::filesystem;

inline fs::path executavel() { return fs::read_symlink("/proc/self/exe"); }

inline std::string ler_arquivo(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void escrever_arquivo(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << s;
}

struct MotorTeste : ::testing::Test {
  qel::testes::PastaTemporaria temporaria{"qel-motor"};
  plataforma::falsa::PlataformaFalsa plat;
  base::RelogioFalso relogio;
  std::shared_ptr<Motor> m;

  void SetUp() override {
    plat.ajustar([](auto& s) { s.executavel = executavel().string(); });
    novo();
  }

  // A state as set-up builds it, over the same data folder (a restart).
  void novo() {
    m = motor_novo(temporaria.caminho(), executavel().parent_path() / kPastaLlama, plat.sistema(), relogio);
    m->processadores = 2;
  }

  // The tiny model in place of the real one (a link: the file is 25 MB).
  void instalar_modelo() { fs::create_symlink(::qel::testes::caminho_do_ambiente("QEL_MODELO_MOTOR"), m->caminho_modelo); }
};

}  // namespace qel::motor::testes
