#pragma once
// The office drafting command: asks the cloud models, in a fixed order, for a recipe of an office file and
// answers the first reply that is one. Blocking (each attempt waits on the network): run it on the blocking pool.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ia/tentativas.hpp"

namespace base {
class Enderecos;
}

namespace qel::ia {

// Two Gemini models, the quicker first, then Groq. Each attempt's time-out fits the model's usual pace on a long
// request; together they bound a call that every service leaves unanswered to about two minutes.
inline constexpr std::array<TentativaIa, 3> kTentativasOffice = {{
    {Servico::gemini, "gemini-3.5-flash", 25},
    {Servico::gemini, "gemini-3.5-flash-lite", 30},
    {Servico::groq, "openai/gpt-oss-120b", 60},
}};

// The recipe as compact JSON, or the failures of every attempt made joined by kSeparadorErros (kSemChaveIa when
// neither key is set). The keys are read once per call, Gemini's before its attempts and Groq's after them; the
// attempts run one after another and the first recipe ends the call.
[[nodiscard]] std::expected<std::string, std::string> ia_office(const base::Enderecos& enderecos, std::string_view pedido,
                                                                std::optional<std::string_view> contexto,
                                                                std::span<const TentativaIa> tentativas = kTentativasOffice);

}  // namespace qel::ia
