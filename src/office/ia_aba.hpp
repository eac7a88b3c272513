#pragma once
// The office tab's two model operations: drafting a new file (the recipe streamed to the page while the model
// writes it) and editing the open one (a short sentence and a list of actions the page applies). Keys, services,
// the attempt order and the recipe reader are the cloud-model module's; this file holds the editing
// instructions, the texts sent and the reading of an edit reply. Blocking: run in the request's task.

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "ia/tentativas.hpp"

namespace base {
class Enderecos;
}

namespace qel::office {

// The state of the open file is sent cut to this many bytes, on a character boundary.
inline constexpr std::size_t kMaxBytesEstado = 120000;

inline constexpr std::array<ia::TentativaIa, 3> kTentativasEditar = {{
    {ia::Servico::gemini, "gemini-3.5-flash", 40},
    {ia::Servico::gemini, "gemini-3.5-flash-lite", 40},
    {ia::Servico::groq, "openai/gpt-oss-120b", 60},
}};
// A draft is streamed, so its Gemini attempts get longer: the limit covers the whole reply.
inline constexpr std::array<ia::TentativaIa, 3> kTentativasCriar = {{
    {ia::Servico::gemini, "gemini-3.5-flash", 60},
    {ia::Servico::gemini, "gemini-3.5-flash-lite", 60},
    {ia::Servico::groq, "openai/gpt-oss-120b", 60},
}};

// "planilha" and "apresentacao" as they are; anything else (missing, not a text, "doc") is "documento".
[[nodiscard]] std::string_view office_tipo_ia(const base::Json& tipo);

// The general edit instruction, two line feeds and the kind's own.
[[nodiscard]] std::string office_instrucao_editar(std::string_view tipo);
[[nodiscard]] std::string office_texto_editar(std::string_view pedido, const base::Json& estado);
[[nodiscard]] std::string office_texto_criar(std::string_view pedido, std::optional<std::string_view> contexto,
                                             std::string_view tipo);

// The edit reply in compact JSON when it is an object with an `acoes` array (code fences dropped), else nothing.
[[nodiscard]] std::optional<std::string> office_acoes_ler(std::string_view resposta);

[[nodiscard]] std::expected<base::Json, std::string> office_ia_editar(
    const base::Enderecos& enderecos, std::string_view pedido, const base::Json& tipo, const base::Json& estado,
    std::span<const ia::TentativaIa> tentativas = kTentativasEditar);

// `progresso` hears the growing text of each streamed Gemini attempt (a new attempt starts again from nothing).
[[nodiscard]] std::expected<base::Json, std::string> office_ia_criar(
    const base::Enderecos& enderecos, std::string_view pedido, const base::Json& tipo, std::optional<std::string_view> contexto,
    const std::function<void(const std::string&)>& progresso, std::span<const ia::TentativaIa> tentativas = kTentativasCriar);

}  // namespace qel::office
