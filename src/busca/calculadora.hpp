#pragma once
// Arithmetic typed into the search box, computed here without any service.

#include <optional>
#include <string_view>

#include "busca/resposta.hpp"

namespace qel::busca {

// True when the text (after "x"/"×" → "*", "÷" → "/", " de " → "*") has a digit, an operator and nothing but
// digits, blanks, ".", ",", "+", "-", "*", "/", "^", "%", "(" and ")".
[[nodiscard]] bool busca_eh_calculo(std::string_view texto);

// The calculation's answer card, or nothing for a syntax error, a division by zero, text left over or a result
// that is not finite.
[[nodiscard]] std::optional<RespostaInstantanea> busca_calcular(std::string_view texto);

// The bare evaluator over an already rewritten expression (decimal points, "*" and "/").
[[nodiscard]] std::optional<double> calcular_expressao(std::string_view expressao);

}  // namespace qel::busca
