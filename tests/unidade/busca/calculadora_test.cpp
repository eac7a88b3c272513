#include "busca/calculadora.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "busca/numeros.hpp"

namespace qel::busca {
namespace {

TEST(Calculo, Teste) {
  struct Caso {
    const char* texto;
    bool calculo;
  };
  const Caso casos[] = {
      {"2+2", true},        {"2 x 3", true},        {"2×3", true},      {"10÷4", true},   {"10% de 200", true},
      {"2x + 3", true},     {"-5", true},           {"12", false},      {"x", false},     {"2 + 2 = 4", false},
      {"1e5 + 1", false},   {"quanto é 2+2", false}, {"2\t+2", false},  {"", false},      {"(1+2", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(busca_eh_calculo(c.texto), c.calculo);
  }
}

TEST(Calculo, Avaliacao) {
  struct Caso {
    const char* texto;
    std::optional<std::string> valor;
  };
  const Caso casos[] = {
      {"2+2", "4"},
      {"2 x 3", "6"},
      {"2×3", "6"},
      {"10÷4", "2,5"},
      {"10% de 200", "20"},
      {"50%", "0,5"},
      {"(2+3)%", "0,05"},
      {"50 %", "0,5"},
      {"1,5 + 1,5", "3"},
      {"1.000,50 * 2", "2.001"},
      {"1.000 * 2", "2"},
      {"2^3^2", "512"},
      {"-2^2", "4"},
      {"2 * -3", "-6"},
      {"2 - -3", "5"},
      {"10 - 2 - 3", "5"},  // left to right
      {"12 / 2 / 3", "2"},
      {"1/3", "0,3333333333"},
      {"5. + .5", "5,5"},
      {"(-8)^(1/3)", std::nullopt},  // not a number
      {"7/0", std::nullopt},
      {"1/(1-1)", std::nullopt},
      {"(1+2", std::nullopt},
      {"2(3)", std::nullopt},
      {"5 -", std::nullopt},
      {"+5", std::nullopt},
      {"1.2.3 + 1", std::nullopt},
      {"10^400", std::nullopt},
      {"2x + 3", std::nullopt},
      {".", std::nullopt},
      {"1,2,3 + 1", std::nullopt},  // several commas give several points
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    const auto r = busca_calcular(c.texto);
    ASSERT_EQ(r.has_value(), c.valor.has_value());
    if (!r) continue;
    EXPECT_EQ(r->valor, *c.valor);
    EXPECT_EQ(r->tipo, "calculo");
    EXPECT_EQ(r->detalhe, "");
    EXPECT_EQ(r->fonte, "Calculado neste computador");
  }
}

TEST(Calculo, TituloEOTextoRecebidoAparado) {
  const auto r = busca_calcular("  2 x 3  ");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->titulo, "2 x 3");
}

TEST(Calculo, AninhamentoProfundoFalhaSemEstourarAPilha) {
  std::string texto(100000, '(');
  texto += "1";
  texto += std::string(100000, ')');
  EXPECT_EQ(busca_calcular(texto), std::nullopt);
  EXPECT_EQ(busca_calcular(std::string(100000, '-') + "1"), std::nullopt);
  std::string potencias;
  for (int i = 0; i < 50000; ++i) potencias += "1^";
  EXPECT_EQ(busca_calcular(potencias + "1"), std::nullopt);
  EXPECT_EQ(busca_calcular("((((((((((1+1))))))))))")->valor, "2");
}

TEST(Numeros, EscritaBrasileira) {
  struct Caso {
    double valor;
    std::uint16_t decimais;
    const char* esperado;
  };
  const Caso casos[] = {
      {1234567.891, 2, "1.234.567,89"},
      {0.5, 10, "0,5"},
      {2, 10, "2"},
      {-1500, 2, "-1.500"},
      {1.0 / 3.0, 10, "0,3333333333"},
      {0.1 + 0.2, 10, "0,3"},
      {0.125, 2, "0,12"},  // exact tie goes to the even digit
      {0.375, 2, "0,38"},
      {999.999, 2, "1.000"},
      {100, 0, "100"},
      {123456, 2, "123.456"},
      {-0.001, 2, "-0"},
      {1e21, 2, "1.000.000.000.000.000.000.000"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.esperado);
    EXPECT_EQ(busca_formatar_numero(c.valor, c.decimais), c.esperado);
  }
  // The widest request the type allows still writes every digit.
  EXPECT_EQ(busca_formatar_numero(0.1, 65535).size(), 2u + 55u);
}

TEST(Numeros, VirgulaDecimal) {
  struct Caso {
    const char* entrada;
    const char* saida;
  };
  const Caso casos[] = {
      {"1.234,5", "1234.5"}, {"2,5", "2.5"},  {"1.5", "1.5"},     {"1.000", "1.000"},
      {"a 1,5 b 2", "a 1.5 b 2"}, {"1,2,3", "1.2.3"}, {",", "."}, {"", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada);
    EXPECT_EQ(busca_ler_numero(c.entrada), c.saida);
  }
}

TEST(Numeros, FormaCurtaSemExpoente) {
  EXPECT_EQ(busca_numero_curto(1), "1");
  EXPECT_EQ(busca_numero_curto(2.5), "2.5");
  EXPECT_EQ(busca_numero_curto(1000), "1000");
  EXPECT_EQ(busca_numero_curto(-23.5475), "-23.5475");
  EXPECT_EQ(busca_numero_curto(1e-7), "0.0000001");
  EXPECT_EQ(busca_numero_curto(1e21), "1000000000000000000000");
}

}  // namespace
}  // namespace qel::busca
