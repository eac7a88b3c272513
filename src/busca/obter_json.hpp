#pragma once
// The answer sources' one way of asking a JSON web service: a plain GET whose answer is a JSON value or nothing.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace qel::busca {

// Every step of every source is bounded by this, body included.
inline constexpr std::chrono::milliseconds kTempoTotalJson{4500};
// A JSON answer of a source is a few kilobytes; anything past this is not a service we know.
inline constexpr std::size_t kMaxBytesJson = 8u << 20;
// The definition site's own client waits at most this for the whole page.
inline constexpr std::chrono::milliseconds kTempoTotalDicio{2800};

// The limit a source applies: `padrao`, unless a test replaced every source's limit.
[[nodiscard]] std::chrono::milliseconds busca_limite_em_vigor(std::chrono::milliseconds padrao);

namespace fontes_testes {
// Every answer source's time limit becomes `limite` (so a silent fake is given up on in milliseconds).
void definir_limite(std::chrono::milliseconds limite);
void restaurar_limite();
}  // namespace fontes_testes

// "QelBrowser/1.0 (+<site>)" with the product site's address.
[[nodiscard]] std::string busca_agente_usuario();

// GET the address with a fresh client; the parsed value of a 2xx answer, or nothing for any failure (transport,
// status, time-out, an empty body, malformed JSON or text after the value). Never logs. Blocking: call it from
// an async command body or the blocking pool.
[[nodiscard]] std::optional<nlohmann::ordered_json> busca_obter_json(const std::string& url);

}  // namespace qel::busca
