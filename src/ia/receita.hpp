#pragma once
// The office recipe: the instruction that asks a model for one, the user text sent with it, and the reader that
// decides whether a model's reply is one. A recipe is one JSON object whose `tipo` ("apresentacao", "planilha" or
// "documento") names the member that must hold a non-empty list ("slides", "abas" or "secoes").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qel::ia {

// The base text is cut to this many bytes (on a character boundary) before it is sent.
inline constexpr std::size_t kMaxBytesContexto = 60000;

// The text cut to at most `max_bytes`, stepping back over UTF-8 continuation bytes so no character is split.
[[nodiscard]] std::string_view ia_cortar_utf8(std::string_view texto, std::size_t max_bytes);

// A model's reply without white space at both ends and without code fences: every leading "```json", then every
// leading "```", then every trailing "```", and the white space that is left around the rest.
[[nodiscard]] std::string_view ia_sem_cercas(std::string_view resposta);

// The drafting instruction, sent as the system instruction of every attempt.
[[nodiscard]] std::string_view ia_instrucao_office();

// "PEDIDO: " and the request; with a base text that is not blank once trimmed, two line feeds, the heading of the
// base text, a line feed and the trimmed (and cut) base text. The request itself is sent as it came.
[[nodiscard]] std::string ia_pedido_texto(std::string_view pedido, std::optional<std::string_view> contexto);

// The reply as a recipe in compact JSON with every object's members in ascending byte order of their names, or
// nothing when it is not one. Code fences around the JSON are dropped; prose around it is not.
[[nodiscard]] std::optional<std::string> ia_receita_ler(std::string_view resposta);

}  // namespace qel::ia
