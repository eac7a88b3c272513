#pragma once
// The one way the trails ask an outside service (Wikipedia's action interface, Wikidata and its query service,
// Commons, the open-data services) for a JSON document: a GET bounded by the caller's time-out, whose answer is
// the parsed value or nothing. A failure is never reported, logged or retried; a caller reads nothing as a
// source with nothing to add. Blocking: call it from an async command body or the blocking pool.

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {
class Enderecos;
struct PedidoHttp;
}  // namespace base

namespace qel::trilha {

// Documents nested deeper than this count as malformed.
inline constexpr std::size_t kMaxNiveisJson = 127;
// A service's answer is at most a few megabytes (a long SPARQL answer); a body past this is not one of theirs and
// is not held in memory.
inline constexpr std::size_t kMaxBytesCorpo = 32u << 20;

// The request every trail client starts from: a fresh client for this request alone, the site user agent
// ("QelBrowser/1.0 (+<site>)"), and the client's defaults for redirects and compressed bodies. The update check
// builds its own from this too (it adds no Accept and sets a connect time-out instead of a total one).
[[nodiscard]] base::PedidoHttp trilha_pedido_com_identidade(const base::Enderecos& enderecos, std::string url);

// GET with `Accept: application/json` and a total time-out of `tempo_ms` for the whole exchange. Nothing for any
// failure: transport, time-out, a status outside 2xx (the body is not read), a body over kMaxBytesCorpo, text
// after the value or nesting past kMaxNiveisJson. The body is decoded by its declared charset (WHATWG labels, a
// byte-order mark winning; UTF-8 by default).
[[nodiscard]] std::optional<nlohmann::ordered_json> trilha_obter_json(const base::Enderecos& enderecos, const std::string& url,
                                                                      std::uint64_t tempo_ms);

// The result rows (results → bindings) of one query to the `wikidata_sparql` endpoint's /sparql, sent as a GET
// with `format=json` and the form-encoded query; an empty list for any failure or any other shape.
[[nodiscard]] std::vector<nlohmann::ordered_json> trilha_sparql(const base::Enderecos& enderecos, std::string_view consulta,
                                                                std::uint64_t tempo_ms);

// The JSON value of an already received body, decoded and parsed as trilha_obter_json does (for the fuzz target
// and the benchmark).
[[nodiscard]] std::optional<nlohmann::ordered_json> trilha_ler_corpo_json(std::string_view corpo, std::string_view tipo_conteudo);

}  // namespace qel::trilha
