/*
 * Wraps CLD2 as a DetectorLingua and turns its language codes into ISO 639-3. The detector hands
 * the text to CLD2 once, rejects input that could not be read or placed, and passes the top
 * language's code through cld2_para_iso639_3, which searches kCodigos. The detector has no fields,
 * so calls share nothing but that constant table.
 */
#include "traducao/detector.hpp"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace qel::traducao {
namespace {

// CLD2 code → ISO 639-3. It covers every language the translation models know (and Esperanto, which they do
// not, so that it stays a recognisable three-letter code), with CLD2's older codes for Hebrew and Norwegian.
constexpr auto kCodigos = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"af", "afr"}, {"ar", "ara"}, {"az", "aze"}, {"be", "bel"}, {"bn", "ben"},      {"bg", "bul"}, {"ca", "cat"}, {"cs", "ces"},
    {"da", "dan"}, {"de", "deu"}, {"el", "ell"}, {"en", "eng"}, {"et", "est"},      {"fi", "fin"}, {"mk", "mkd"}, {"nl", "nld"},
    {"vi", "vie"}, {"fr", "fra"}, {"gu", "guj"}, {"he", "heb"}, {"iw", "heb"},      {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"},
    {"id", "ind"}, {"it", "ita"}, {"ja", "jpn"}, {"kn", "kan"}, {"ko", "kor"},      {"lv", "lav"}, {"lt", "lit"}, {"ml", "mal"},
    {"mr", "mar"}, {"uk", "ukr"}, {"nb", "nob"}, {"no", "nob"}, {"fa", "pes"},      {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"},
    {"ru", "rus"}, {"sk", "slk"}, {"sl", "slv"}, {"es", "spa"}, {"sr", "srp"},      {"sv", "swe"}, {"ta", "tam"}, {"te", "tel"},
    {"th", "tha"}, {"tr", "tur"}, {"ur", "urd"}, {"zh", "cmn"}, {"zh-Hant", "cmn"}, {"eo", "epo"}, {"ga", "gle"}, {"cy", "cym"},
    {"is", "isl"}, {"sq", "sqi"}, {"hy", "hye"}, {"ka", "kat"}, {"eu", "eus"},      {"gl", "glg"},
});

class DetectorCld2 final : public DetectorLingua {
public:
    std::optional<Deteccao> detectar(std::string_view texto) const override {
        if (texto.empty()) return std::nullopt;
        // CLD2 takes the length as an int, so a longer text is cut at INT_MAX instead of wrapping
        // to a negative number.
        const int n = static_cast<int>(std::min<std::size_t>(texto.size(), INT_MAX));
        CLD2::CLDHints dicas{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
        CLD2::Language linguas[3];
        int percentuais[3] = {0, 0, 0};
        double notas[3];
        int bytes_texto = 0;
        bool confiavel = false;
        int prefixo_valido = 0;
        // The `true` declares plain text, so CLD2 does not look for tags or entities. The arrays
        // need three entries because CLD2 fills in its top three languages; just the first is used
        // below, and confiavel is not consulted.
        CLD2::ExtDetectLanguageSummaryCheckUTF8(texto.data(), n, true, &dicas, 0, linguas, percentuais, notas, nullptr,
                                                &bytes_texto, &confiavel, &prefixo_valido);
        // A valid prefix shorter than n means CLD2 met malformed UTF-8, so its figures would not
        // describe the whole text.
        if (prefixo_valido < n) return std::nullopt;
        const CLD2::Language topo = linguas[0];
        if (topo == CLD2::UNKNOWN_LANGUAGE || topo == CLD2::TG_UNKNOWN_LANGUAGE || percentuais[0] <= 0) return std::nullopt;
        const char* codigo = CLD2::LanguageCode(topo);
        if (codigo == nullptr || *codigo == '\0') return std::nullopt;
        // A top share of 87 percent becomes a confidence of 0.87.
        return Deteccao{cld2_para_iso639_3(codigo), std::clamp(percentuais[0] / 100.0, 0.0, 1.0)};
    }
};

}  // namespace

std::string cld2_para_iso639_3(std::string_view codigo) {
    // Matching is exact and case-sensitive; "he" and "iw" both end as "heb".
    for (const auto& [de, para] : kCodigos)
        if (de == codigo) return std::string(para);
    return std::string(codigo);
}

std::unique_ptr<DetectorLingua> detector_cld2() { return std::make_unique<DetectorCld2>(); }

}  // namespace qel::traducao
