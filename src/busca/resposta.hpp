#pragma once
// The record of every instant answer (calculation, currency, local time, weather).

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace qel::busca {

struct RespostaInstantanea {
    std::string tipo;     // "calculo", "cambio", "hora" or "clima"
    std::string titulo;   // heading of the card
    std::string valor;    // the big value
    std::string detalhe;  // one line under the value; may be empty
    std::string fonte;    // where the answer comes from

    bool operator==(const RespostaInstantanea&) const = default;
};

// {"tipo","titulo","valor","detalhe","fonte"} in this order, every value a string.
[[nodiscard]] nlohmann::ordered_json resposta_para_json(const RespostaInstantanea& resposta);

}  // namespace qel::busca
