#pragma once
// Numbers as the user reads them and as request parameters carry them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::busca {

// The Brazilian way: points between thousands, a decimal comma, at most `decimais` decimals (correctly rounded,
// exact ties to even), trailing zeros dropped. 1234567.891 with 2 → «1.234.567,89».
[[nodiscard]] std::string busca_formatar_numero(double valor, std::uint16_t decimais);

// Every run of digits, "." and "," that holds a comma loses its points and has its commas turned into points:
// «1.234,5» → «1234.5»; a run without a comma is copied («1.000» stays, and reads later as one).
[[nodiscard]] std::string busca_ler_numero(std::string_view texto);

// The shortest plain decimal that reads back as the same double, never with an exponent; a whole value has no
// point (1, 2.5, 1000, -46.6333). Used for request parameters and links.
[[nodiscard]] std::string busca_numero_curto(double valor);

// A decimal "digits[.digits]" (either side may be empty, not both); nothing for anything else.
[[nodiscard]] std::optional<double> ler_decimal(std::string_view texto);

}  // namespace qel::busca
