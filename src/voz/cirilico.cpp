// Cyrillic output transliterated for a listener who asked for a Latin-script language. The table is deliberate
// and complete: х is r, ж is j, ч is tch, щ is sh, й is i; letters outside it stay as they are.
#include "voz/transcrever.hpp"

#include "base/texto.hpp"

#include <unicode/uchar.h>

#include <array>
#include <utility>

namespace qel::voz {

namespace {

constexpr std::array<std::pair<char32_t, std::string_view>, 43> kTabela = {{
    {U'а', "a"},  {U'б', "b"},  {U'в', "v"},  {U'г', "g"},  {U'ґ', "g"},   {U'д', "d"},   {U'е', "e"},  {U'э', "e"},
    {U'ж', "j"},  {U'ј', "j"},  {U'з', "z"},  {U'и', "i"},  {U'й', "i"},   {U'ы', "i"},   {U'і', "i"},  {U'к', "k"},
    {U'л', "l"},  {U'м', "m"},  {U'н', "n"},  {U'о', "o"},  {U'п', "p"},   {U'р', "r"},   {U'х', "r"},  {U'с', "s"},
    {U'т', "t"},  {U'у', "u"},  {U'ф', "f"},  {U'ц', "ts"}, {U'ч', "tch"}, {U'ћ', "tch"}, {U'ш', "sh"}, {U'щ', "sh"},
    {U'ъ', ""},   {U'ь', ""},   {U'ю', "yu"}, {U'я', "ya"}, {U'ё', "yo"},  {U'ђ', "dj"},  {U'џ', "dj"}, {U'є', "ye"},
    {U'ї', "yi"}, {U'љ', "lj"}, {U'њ', "nj"},
}};

const std::string_view* procurar(char32_t c) {
    for (const auto& [de, para] : kTabela)
        if (de == c) return &para;
    return nullptr;
}

}  // namespace

bool contem_cirilico(std::string_view texto) {
    for (char32_t c : base::texto::busca_caracteres(texto))
        if (c >= 0x0400 && c <= 0x04FF) return true;
    return false;
}

std::string transliterar_cirilico(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (char32_t c : base::texto::busca_caracteres(texto)) {
        const bool maiuscula = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
        // The first character of the full lower-case mapping; for these letters it is the simple mapping.
        const char32_t minuscula = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
        const std::string_view* troca = procurar(minuscula);
        if (troca == nullptr) {
            base::texto::anexar_utf8(saida, c);
            continue;
        }
        if (troca->empty()) continue;
        if (maiuscula) {
            saida += static_cast<char>((*troca)[0] - 'a' + 'A');
            saida.append(troca->substr(1));
        } else {
            saida.append(*troca);
        }
    }
    return saida;
}

}  // namespace qel::voz
