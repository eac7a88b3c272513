#pragma once
// Dates of trail steps: a Wikidata time text (such as "+1952-03-11T00:00:00Z") and its precision code become
// the date as shown (`quando`), a note on its vagueness (`duvida`), the ordering value (`ordem`) and the signed
// year (`ano`). Every dated step of the subsystem goes through here.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel::trilha {

struct DataTrilha {
    std::string quando;
    std::optional<std::string> duvida;  // absent for year, month and day precision
    double ordem = 0.0;                 // (ano + (month - 1) / 12) + day / 400
    std::int64_t ano = 0;               // negative before the common era

    bool operator==(const DataTrilha&) const = default;
};

// Wikidata precision codes (century 7 to day 11; 12 and above count as day; anything else is approximate).
inline constexpr std::int64_t kPrecisaoSeculo = 7;
inline constexpr std::int64_t kPrecisaoDecada = 8;
inline constexpr std::int64_t kPrecisaoAno = 9;
inline constexpr std::int64_t kPrecisaoMes = 10;
inline constexpr std::int64_t kPrecisaoDia = 11;

inline constexpr std::string_view kNotaSeculo = "Só se conhece o século.";
inline constexpr std::string_view kNotaDecada = "Só se conhece a década.";
inline constexpr std::string_view kNotaAproximada = "Data muito antiga e aproximada.";

// The conversion itself; absent when the year cannot be read.
[[nodiscard]] std::optional<DataTrilha> trilha_data_com_precisao(std::string_view tempo, std::int64_t precisao);
// A Wikidata time object {"time": text, "precision": integer}; precision 9 when it is missing or not an integer
// that fits a signed 64-bit value.
[[nodiscard]] std::optional<DataTrilha> trilha_ler_data_wikidata(const nlohmann::ordered_json& valor);

// Zero and positive years in plain decimal, negative ones as their absolute value and " a.C.".
[[nodiscard]] std::string trilha_ano_texto(std::int64_t ano);
// The decade of a year: the year minus the non-negative remainder of its division by 10 (-55 gives -60). Wider
// than the year, since the decade of the lowest readable year lies below the 64-bit range.
[[nodiscard]] __int128 trilha_decada(std::int64_t ano);
[[nodiscard]] std::string trilha_inteiro_texto(__int128 valor);  // plain decimal, "-" before a negative value

}  // namespace qel::trilha
