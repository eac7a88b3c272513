/*
 * Checks how motor_escolher picks the next token from the logits under a grammar, with no model
 * loaded. Two functions standing in for the library's sampler calls reach a GramaticaFalsa through
 * the sampler's ctx, mask what it does not permit and log what happens, so each case checks both
 * the token and the work done.
 */
#include "motor/escolha.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace qel::motor {
namespace {

// A stand-in grammar: allows the tokens of `permitidos`, counts how many candidates it was shown, records what
// it was told was accepted.
struct GramaticaFalsa {
  std::set<llama_token> permitidos;
  std::size_t vistos = 0;
  std::vector<llama_token> aceitos;
};

GramaticaFalsa& dela(llama_sampler* s) { return *static_cast<GramaticaFalsa*>(s->ctx); }

void aplicar(llama_sampler* s, llama_token_data_array* arr) {
  auto& g = dela(s);
  // The count adds up over calls, so a total of 1 means one call with one candidate.
  for (std::size_t i = 0; i < arr->size; ++i) {
    ++g.vistos;
    if (!g.permitidos.contains(arr->data[i].id)) arr->data[i].logit = -INFINITY;
  }
}
void aceitar(llama_sampler* s, llama_token t) { dela(s).aceitos.push_back(t); }

TEST(MotorEscolher, GramaticaDepoisOMaior) {
  Llama api{};
  api.sampler_apply = aplicar;
  api.sampler_accept = aceitar;
  struct Caso {
    const char* nome;
    std::vector<float> logits;
    std::set<llama_token> permitidos;
    std::optional<llama_token> esperado;
    bool so_um_visto;  // the greedy token was allowed: the grammar saw it alone
  };
  // In the second row id 1 leads with 5 but is refused, and id 3 wins with 3 over 0 and 1. The
  // last row has no logit above zero, so a search starting from 0 would find nothing.
  const Caso casos[] = {
      {"o maior é permitido", {0, 5, 1, 3}, {1, 3}, 1, true},
      {"o maior é recusado", {0, 5, 1, 3}, {0, 2, 3}, 3, false},
      {"empate: o menor id", {2, 9, 4, 4}, {2, 3}, 2, false},
      {"empate no maior: o primeiro", {7, 7, 1}, {0, 1}, 0, true},
      {"nada permitido", {1, 2, 3}, {}, std::nullopt, false},
      {"só negativos", {-3, -1, -2}, {0, 2}, 2, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    GramaticaFalsa g{c.permitidos};
    llama_sampler s{nullptr, &g};
    const auto r = motor_escolher(api, &s, c.logits.data(), static_cast<int32_t>(c.logits.size()));
    EXPECT_EQ(r, c.esperado);
    EXPECT_EQ(g.vistos == 1, c.so_um_visto);
    if (r) {
      // The chosen token must be accepted exactly once, and nothing when there is no choice, since
      // a real grammar advances on each accepted token.
      EXPECT_EQ(g.aceitos, std::vector<llama_token>{*r});
    } else {
      EXPECT_TRUE(g.aceitos.empty());
    }
  }
}

}  // namespace
}  // namespace qel::motor
