#pragma once
// The two JSON forms of the trail records. A command result lists every object's keys in the records' field
// order; an event payload of `trilha-ao-vivo` lists every object's keys in ascending byte order. In both, an
// absent optional is written as null with its key present, `ordem` as the shortest decimal text that reads back
// as the same double, always with a fraction or an exponent (1952.0), and null when it is not finite.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>

#include "trilha/registros.hpp"

namespace qel::trilha {

// Command results (key order of the records).
[[nodiscard]] nlohmann::ordered_json trilha_json(const Trilha& trilha);
[[nodiscard]] nlohmann::ordered_json trilha_json(const std::optional<Trilha>& trilha);  // absent: null
[[nodiscard]] nlohmann::ordered_json passo_json(const Passo& passo);
[[nodiscard]] nlohmann::ordered_json contexto_json(const Contexto& contexto);
[[nodiscard]] nlohmann::ordered_json contexto_json(const std::optional<Contexto>& contexto);  // absent: null

// The payload of one `trilha-ao-vivo` event: {`pedido`, `fase`, and `cabecalho`, `passos` or `fotos`}, every
// object's keys sorted. Takes the update over; cannot fail.
[[nodiscard]] nlohmann::json trilha_evento_json(std::uint64_t pedido, AtualizacaoTrilha atualizacao);

}  // namespace qel::trilha
