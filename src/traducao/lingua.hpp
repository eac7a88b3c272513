#pragma once
// The language of a page for the translator: its declared language (the page's lang attribute) weighed against
// what the detector makes of a sample of its text, as the code the translation models use ("pt", "zh-Hans"…).
#include <optional>
#include <string>
#include <string_view>

#include "traducao/detector.hpp"

namespace qel::traducao {

// A detection is trusted over the declared language above this confidence…
inline constexpr double kConfiancaForte = 0.9;
// …or above this one when the sample is long enough to be representative (more characters than kTextoLongo).
inline constexpr double kConfiancaMedia = 0.6;
inline constexpr std::size_t kTextoLongo = 400;

// ISO 639-3 (as the detector gives it) to the translation models' code; "cmn" becomes "zh-Hant" or "zh-Hans" by
// the declared language (lower case), any code outside the table comes back unchanged.
[[nodiscard]] std::string codigo_modelo(std::string_view iso639_3, std::string_view declarada);

// Never fails: nothing when neither the declared language nor the detector gives an answer.
[[nodiscard]] std::optional<std::string> detectar_lingua(const DetectorLingua& detector, std::string_view lang,
                                                         std::string_view texto);

}  // namespace qel::traducao
