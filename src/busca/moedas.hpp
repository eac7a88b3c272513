#pragma once
// Currency mentions in a prepared search text (trimmed, folded, lower-case) and their Portuguese names.

#include <string>
#include <string_view>
#include <vector>

namespace qel::busca {

// The ISO 4217 codes mentioned, in order of first mention, without repeats. A longer alias hides the shorter ones
// inside it: «dolar canadense» is CAD only.
[[nodiscard]] std::vector<std::string> busca_moedas_no_texto(std::string_view texto);

// True when the text asks for a currency conversion (a code other than a lone BRL, with a digit, a second code or
// a quote word such as «hoje» or «cotacao»).
[[nodiscard]] bool busca_eh_conversao(std::string_view texto);

// Singular when the amount is 1 (within the double epsilon), plural otherwise; an unknown code comes back as is.
[[nodiscard]] std::string busca_nome_moeda(std::string_view codigo, double quantia);

// The amount of a conversion: the first run of digits, "." and "," read the Brazilian way; 1 when there is none
// or it does not read as a number.
[[nodiscard]] double busca_quantia_no_texto(std::string_view texto);

}  // namespace qel::busca
