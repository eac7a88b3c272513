#pragma once
// Local time and current weather of a place named in a question («que horas são em Tóquio», «previsão do tempo
// em Recife»): the place is cut out of the question, geocoded, and the forecast service asked.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "busca/resposta.hpp"

namespace base {
class Enderecos;
}

namespace qel::busca {

struct LugarGeocodificado {
    std::string rotulo;  // «São Paulo, Brasil»; may be empty
    double latitude = 0;
    double longitude = 0;
};

struct DataCivil {
    std::int64_t ano = 1970;
    unsigned mes = 1;
    unsigned dia = 1;
    bool operator==(const DataCivil&) const = default;
};

// The place that follows the first trigger phrase found, filler words around it dropped; nothing when fewer than
// two characters remain. A leading «sao» or «la» that begins a place name of several words stays (São Paulo,
// La Paz).
[[nodiscard]] std::optional<std::string> busca_lugar_da_pergunta(std::string_view texto,
                                                                 std::span<const std::string_view> frases);

// Blocking: one request to the geocoding service.
[[nodiscard]] std::optional<LugarGeocodificado> busca_geocodificar(const base::Enderecos& enderecos, const std::string& nome);

// Proleptic Gregorian date of a day count since 1970-01-01 (negative counts too).
[[nodiscard]] DataCivil busca_data_civil(std::int64_t dias);

// The answers, on a prepared text (trimmed, folded, lower-case). Blocking: two requests each.
// `agora_unix_ms` is the wall clock; a clock before 1970 gives no local time.
[[nodiscard]] std::optional<RespostaInstantanea> busca_resposta_hora(const base::Enderecos& enderecos, std::string_view texto,
                                                                     std::int64_t agora_unix_ms);
[[nodiscard]] std::optional<RespostaInstantanea> busca_resposta_clima(const base::Enderecos& enderecos, std::string_view texto);

// The words for a WMO weather code; "—" for anything else.
[[nodiscard]] std::string_view busca_palavras_do_tempo(std::optional<std::int64_t> codigo);

}  // namespace qel::busca
