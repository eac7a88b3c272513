#pragma once
// The cloud language-model requests: one per service, each a POST of one compact JSON body whose reply names the
// answer text at a fixed path. Every call is blocking and self-contained (a fresh client, one request, one reply,
// no retry, nothing logged): run it in an async command body or on the runtime's blocking pool.
//
// A failure is an error text: a prefix (the model name for Gemini, "groq" for Groq), ": " and a detail (the HTTP
// client's text, the JSON reader's text, the service's own error message or the status digits, or "resposta
// vazia" for a 2xx reply without the answer). No error text ever holds the key, even when a service echoes it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace base {
class Enderecos;
struct PedidoHttp;
}  // namespace base

namespace qel::ia {

// Groq's model and its time-out; Gemini's model and time-out are the caller's choice.
inline constexpr std::string_view kModeloGroq = "openai/gpt-oss-120b";
inline constexpr std::uint64_t kTempoGroqSegundos = 60;

// The request every model call starts from: a total limit of `segundos` whole seconds for the exchange
// (connection, sending and the whole reply), no user agent and no default headers. Redirects are not followed:
// the key travels in a header, and a redirect must not carry it to another server.
[[nodiscard]] base::PedidoHttp ia_cliente_http(std::uint64_t segundos);

// The services' base addresses come from `enderecos` (the application's table).
// Gemini's generateContent for `modelo`, with `instrucao` as the system instruction and `texto` as the user's
// part, asking for a JSON reply. The key goes in the x-goog-api-key header, never in the address.
[[nodiscard]] std::expected<std::string, std::string> ia_gemini(const base::Enderecos& enderecos, std::string_view modelo,
                                                                std::string_view chave, std::string_view instrucao,
                                                                std::string_view texto, std::uint64_t segundos);

// Groq's chat completions with kModeloGroq, asking for a JSON object. The key goes as a bearer token.
[[nodiscard]] std::expected<std::string, std::string> ia_groq(const base::Enderecos& enderecos, std::string_view chave,
                                                              std::string_view instrucao, std::string_view texto,
                                                              std::uint64_t segundos = kTempoGroqSegundos);

// The two request bodies, compact, members in ascending byte order of their names.
[[nodiscard]] std::string ia_corpo_gemini(std::string_view instrucao, std::string_view texto);
[[nodiscard]] std::string ia_corpo_groq(std::string_view instrucao, std::string_view texto);

}  // namespace qel::ia
