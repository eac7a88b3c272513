#pragma once
// The language detector behind detectar_lingua: given a text, the most likely language as an ISO 639-3 code
// ("por", "cmn" for both Chinese scripts, "nob", "pes", "epo"…) with a confidence between 0 and 1, or nothing.
// Production uses CLD2; tests use a table of their own.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qel::traducao {

struct Deteccao {
    std::string codigo;  // ISO 639-3 where one is known, otherwise the detector's own code
    double confianca = 0;
};

class DetectorLingua {
public:
    virtual ~DetectorLingua() = default;
    [[nodiscard]] virtual std::optional<Deteccao> detectar(std::string_view texto) const = 0;
};

// CLD2: the top language of the text and its share of the text (percent / 100) as the confidence. Text that is
// not valid UTF-8, or that CLD2 cannot place, gives nothing. Stateless and safe to share between threads.
[[nodiscard]] std::unique_ptr<DetectorLingua> detector_cld2();

// CLD2's language code (ISO 639-1 mostly, with its older codes such as "iw") to ISO 639-3; a code without a
// known counterpart comes back unchanged.
[[nodiscard]] std::string cld2_para_iso639_3(std::string_view codigo);

}  // namespace qel::traducao
