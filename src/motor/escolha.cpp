#include "motor/escolha.hpp"

#include <cmath>
#include <vector>

namespace qel::motor {

// The grammar's choice followed by the greedy one: the highest-scoring token the grammar allows (the first such
// token on ties). The greedy token is tried alone first: when the grammar allows it, it is that choice already,
// and the grammar need not look at the rest of the vocabulary (the common case, and by far the cheaper one).
// Answers the token, or none when the grammar allows no token at all.
std::optional<llama_token> motor_escolher(const Llama& api, llama_sampler* gramatica, const float* logits, int32_t n_vocab) {
    if (logits == nullptr || n_vocab <= 0) return std::nullopt;
    llama_token melhor = 0;
    for (llama_token t = 1; t < n_vocab; ++t)
        if (logits[t] > logits[melhor]) melhor = t;
    llama_token_data sozinho{melhor, logits[melhor], 0.0f};
    llama_token_data_array um{&sozinho, 1, -1, false};
    api.sampler_apply(gramatica, &um);
    if (um.size == 1 && um.data[0].logit != -INFINITY) {
        api.sampler_accept(gramatica, melhor);
        return melhor;
    }
    std::vector<llama_token_data> todos(static_cast<std::size_t>(n_vocab));
    for (llama_token t = 0; t < n_vocab; ++t) todos[static_cast<std::size_t>(t)] = {t, logits[t], 0.0f};
    llama_token_data_array arr{todos.data(), todos.size(), -1, false};
    api.sampler_apply(gramatica, &arr);
    std::optional<llama_token> escolhido;
    float maior = -INFINITY;
    for (std::size_t i = 0; i < arr.size; ++i) {
        if (arr.data[i].logit == -INFINITY) continue;
        if (!escolhido || arr.data[i].logit > maior || (arr.data[i].logit == maior && arr.data[i].id < *escolhido)) {
            escolhido = arr.data[i].id;
            maior = arr.data[i].logit;
        }
    }
    if (escolhido) api.sampler_accept(gramatica, *escolhido);
    return escolhido;
}

}  // namespace qel::motor
