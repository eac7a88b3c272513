#pragma once
// Choosing each generated token: the grammar's filter, then the highest score. Include from this module's .cpp
// files and its tests only: it brings in llama.h.
#include <cstdint>
#include <optional>

#include "motor/llama_api.hpp"

namespace qel::motor {

// The highest-scoring token of `logits` (n_vocab scores, by token id) that the grammar sampler allows, the lowest
// id on ties, told to the grammar as accepted; none when it allows no token.
[[nodiscard]] std::optional<llama_token> motor_escolher(const Llama& api, llama_sampler* gramatica, const float* logits,
                                                        int32_t n_vocab);

}  // namespace qel::motor
