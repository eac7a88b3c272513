#pragma once
// One short, ready answer to a search text: a calculation, a currency conversion, the local time or the weather
// of a place, tried in that order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "busca/resposta.hpp"

namespace base {
class Enderecos;
}

namespace qel::busca {

// Trimmed, trailing "?" and "=" removed (repeatedly), then folded to lower case without accents.
[[nodiscard]] std::string busca_preparar_instantanea(std::string_view termo);

// Blocking (it may ask web services, one after the other): call it from an async command body.
[[nodiscard]] std::optional<RespostaInstantanea> busca_resposta_instantanea(const base::Enderecos& enderecos,
                                                                            std::string_view termo, std::int64_t agora_unix_ms);

// The currency card of a prepared text, or nothing (no currency, the same one twice, the service silent).
[[nodiscard]] std::optional<RespostaInstantanea> busca_resposta_cambio(const base::Enderecos& enderecos, std::string_view texto);

}  // namespace qel::busca
