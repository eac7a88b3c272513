#pragma once
// The answer sources' one way of asking a JSON web service: a plain GET whose answer is a JSON value or nothing.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace base {
class Enderecos;
}

namespace qel::busca {

// Every step of every source is bounded by this, body included.
inline constexpr std::chrono::milliseconds kTempoTotalJson{4500};
// A JSON answer of a source is a few kilobytes; anything past this is not a service we know.
inline constexpr std::size_t kMaxBytesJson = 8u << 20;
// Web pages (the definition site, the page checks of the site sources) are asked for as a browser asks for them,
// with a limit of their own for the whole page; a page is a few hundred kilobytes, so a body past the cap is no page.
inline constexpr std::string_view kAgenteNavegador =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/128.0.0.0 "
    "Safari/537.36";
inline constexpr std::chrono::milliseconds kTempoTotalPagina{2800};
inline constexpr std::size_t kMaxBytesPagina = 5u << 20;

// The limit a source applies: `padrao`, unless a test replaced every source's limit.
[[nodiscard]] std::chrono::milliseconds busca_limite_em_vigor(std::chrono::milliseconds padrao);

namespace fontes_testes {
// Every answer source's time limit becomes `limite` (so a silent fake is given up on in milliseconds).
void definir_limite(std::chrono::milliseconds limite);
void restaurar_limite();
}  // namespace fontes_testes

// "QelBrowser/1.0 (+<site>)" with the product site's address.
[[nodiscard]] std::string busca_agente_usuario(const base::Enderecos& enderecos);

// GET the address with a fresh client; the parsed value of a 2xx answer, or nothing for any failure (transport,
// status, time-out, an empty body, malformed JSON or text after the value). Never logs. Blocking: call it from
// an async command body or the blocking pool.
[[nodiscard]] std::optional<nlohmann::ordered_json> busca_obter_json(const base::Enderecos& enderecos, const std::string& url);

}  // namespace qel::busca
