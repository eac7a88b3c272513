#pragma once
// The order in which the cloud models are asked, shared by every caller: an ordered list of attempts, each a
// service, a model and a time-out. The keys are read once per call, when the first attempt that needs one comes
// (an attempt without its key is skipped); the attempts run one after another, never in parallel and never
// repeated, and the first reply the caller's reader accepts ends the call. Blocking: each attempt waits on the
// network.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace base {
class Enderecos;
}

namespace qel::ia {

enum class Servico { gemini, groq };

struct TentativaIa {
    Servico servico;
    std::string_view modelo;  // the model Gemini is asked for; Groq's is its client's own
    std::uint64_t segundos;   // the attempt's time-out
};

inline constexpr std::string_view kSemChaveIa = "Nenhuma chave de IA configurada (GEMINI_API_KEY).";
inline constexpr std::string_view kSeparadorErros = " | ";

// The reply turned into the caller's result text, or nothing when it is not in the expected form.
using LerRespostaIa = std::function<std::optional<std::string>(std::string_view resposta)>;
// One Gemini attempt with the key found; the default is the plain request (ia_gemini).
using PedirGemini = std::function<std::expected<std::string, std::string>(const TentativaIa& t, const std::string& chave)>;

// The first accepted result, or every failure in the order it arose joined by kSeparadorErros: a request's own
// error text, or the model's name (Groq's "groq") and ": resposta fora do formato" for a reply the reader refused;
// kSemChaveIa when neither key was found.
[[nodiscard]] std::expected<std::string, std::string> ia_tentar(const base::Enderecos& enderecos,
                                                                std::span<const TentativaIa> tentativas,
                                                                std::string_view instrucao, std::string_view texto,
                                                                const LerRespostaIa& ler, const PedirGemini& gemini = {});

}  // namespace qel::ia
