#include "busca/adulto.hpp"

#include <gtest/gtest.h>

namespace qel::busca {
namespace {

TEST(Adulto, TermosFixosEmQualquerPosicao) {
  struct Caso {
    const char* texto;
    bool adulto;
  };
  const Caso casos[] = {
      {"Sexo Explícito", true},
      {"SEXO EXPLÍCITO", true},  // lower-casing comes before the fold
      {"sexoexplicito", false},
      {"pornografia infantil denúncia", true},
      {"nudez na arte", true},
      {"pelada de futebol no domingo", true},
      {"XXXIV Congresso", true},
      {"Porto Alegre", false},
      {"nu artístico", false},
      {"sexta-feira", false},
      {"", false},
      {"pörn", true},
      {"p\u043Ern", false},  // Cyrillic o is not folded
      {"SEX VIDEO", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(texto_e_adulto(c.texto), c.adulto);
  }
}

}  // namespace
}  // namespace qel::busca
