/*
 * Chooses between a page's declared language and the detected one, and writes the winner as a
 * model code. detectar_lingua normalises the declaration, asks the detector, and weighs the
 * confidence against the thresholds and the sample's length. A trusted detection goes through
 * codigo_modelo; otherwise the declared primary subtag answers. Chinese takes its script from the
 * declaration on both paths, because "cmn" does not tell the scripts apart.
 */
#include "traducao/lingua.hpp"

#include <array>
#include <utility>

namespace qel::traducao {
namespace {

constexpr auto kModelos = std::to_array<std::pair<std::string_view, std::string_view>>({
    {"afr", "af"}, {"ara", "ar"}, {"aze", "az"}, {"bel", "be"}, {"ben", "bn"}, {"bul", "bg"}, {"cat", "ca"},
    {"ces", "cs"}, {"dan", "da"}, {"deu", "de"}, {"ell", "el"}, {"eng", "en"}, {"est", "et"}, {"fin", "fi"},
    {"mkd", "mk"}, {"nld", "nl"}, {"vie", "vi"}, {"fra", "fr"}, {"guj", "gu"}, {"heb", "he"}, {"hin", "hi"},
    {"hrv", "hr"}, {"hun", "hu"}, {"ind", "id"}, {"ita", "it"}, {"jpn", "ja"}, {"kan", "kn"}, {"kor", "ko"},
    {"lav", "lv"}, {"lit", "lt"}, {"mal", "ml"}, {"mar", "mr"}, {"ukr", "uk"}, {"nob", "nb"}, {"pes", "fa"},
    {"pol", "pl"}, {"por", "pt"}, {"ron", "ro"}, {"rus", "ru"}, {"slk", "sk"}, {"slv", "sl"}, {"spa", "es"},
    {"srp", "sr"}, {"swe", "sv"}, {"tam", "ta"}, {"tel", "te"}, {"tha", "th"}, {"tur", "tr"}, {"urd", "ur"},
});

bool espaco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string aparar_minusculas(std::string_view s) {
    while (!s.empty() && espaco(s.front())) s.remove_prefix(1);
    while (!s.empty() && espaco(s.back())) s.remove_suffix(1);
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Traditional script where the declared language names it or a place that writes it.
std::string_view chines(std::string_view declarada) {
    // The search is by substring and expects lower case: "zh-tw" gives "zh-Hant", while "zh-cn" or
    // an empty declaration falls through to "zh-Hans".
    for (std::string_view marca : {"hant", "tw", "hk", "mo"})
        if (declarada.find(marca) != std::string_view::npos) return "zh-Hant";
    return "zh-Hans";
}

// Characters, not bytes: the sample's length threshold counts what the reader sees.
std::size_t caracteres(std::string_view s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes look like 10xxxxxx, so skipping them counts each code point once:
    // "ção" is five bytes but three characters.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string codigo_modelo(std::string_view iso639_3, std::string_view declarada) {
    if (iso639_3 == "cmn") return std::string(chines(declarada));
    for (const auto& [de, para] : kModelos)
        if (de == iso639_3) return std::string(para);
    return std::string(iso639_3);
}

std::optional<std::string> detectar_lingua(const DetectorLingua& detector, std::string_view lang, std::string_view texto) {
    const std::string declarada = aparar_minusculas(lang);
    // "pt-br" yields "pt"; without a separator, npos keeps the whole string.
    const std::string primaria = declarada.substr(0, declarada.find_first_of("-_"));
    if (auto d = detector.detectar(texto)) {
        // Both confidence comparisons are strict. Against a declared "pt", a detected "eng" at 0.7
        // wins with 401 characters and loses with 400. With nothing declared, any confidence will
        // do.
        const bool confia = primaria.empty() || d->confianca > kConfiancaForte ||
                            (d->confianca > kConfiancaMedia && caracteres(texto) > kTextoLongo);
        if (confia) return codigo_modelo(d->codigo, declarada);
    }
    if (primaria.empty()) return std::nullopt;
    if (primaria == "zh") return std::string(chines(declarada));
    return primaria;
}

}  // namespace qel::traducao
