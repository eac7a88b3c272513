/*
 * Folds, splits, measures, trims, matches and encodes UTF-8 text. Much of it rests on one decoder
 * that reads a character and moves a byte offset past it, so cuts land between characters. The
 * search functions form a chain: accents are folded, the result is lower-cased and split into
 * words, stop words are dropped, and what remains is looked for in a candidate folded the same
 * way. Functions that return string views point into the caller's text, which must outlive them.
 * The ICU case maps are kept per thread and reused from call to call.
 */
#include "base/texto.hpp"

#include <curl/curl.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <memory>

namespace base::texto {
namespace {

// Stands for ill-formed input, so a genuine U+FFFD in the text gives the same value; a caller that
// must tell the two apart has to look at the source bytes.
constexpr char32_t kSubstituto = 0xFFFD;

// Decodes the character that starts at byte `i`, advancing `i`; an ill-formed sequence yields U+FFFD and advances
// past its maximal subpart, as ICU defines it.
char32_t proximo(std::string_view texto, std::size_t& i) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    const auto n = static_cast<std::int32_t>(texto.size());
    auto pos = static_cast<std::int32_t>(i);
    UChar32 c = 0;
    // The macro reads the byte at `pos` before it compares anything with `n`, so `i` must be below
    // the text's size on entry.
    U8_NEXT(s, pos, n, c);
    i = static_cast<std::size_t>(pos);
    return c < 0 ? kSubstituto : static_cast<char32_t>(c);
}

// The character that ends right before byte `i`.
char32_t anterior(std::string_view texto, std::size_t i) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
    auto pos = static_cast<std::int32_t>(i);
    UChar32 c = 0;
    // Reads the byte before `pos` straight away, so `i` must be above 0; the 0 passed here is the
    // limit the walk back may not cross.
    U8_PREV(s, 0, pos, c);
    return c < 0 ? kSubstituto : static_cast<char32_t>(c);
}

// Lets the lower-casing functions take a byte-by-byte path without ICU: with no byte from 0x80 up,
// every byte is a whole character.
bool so_ascii(std::string_view texto) {
    for (unsigned char b : texto) {
        if (b >= 0x80) return false;
    }
    return true;
}

// U+00C0 .. U+00FC; 0 marks a position that is copied unchanged.
constexpr std::array<char, 61> kAcentos = {
    'a', 'a', 'a', 'a', 'a', 0,   0,   'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // C0-CF
    0,   'n', 'o', 'o', 'o', 'o', 'o', 0,   0,   'u', 'u', 'u', 'u', 0,   0,   0,    // D0-DF
    'a', 'a', 'a', 'a', 'a', 0,   0,   'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',  // E0-EF
    0,   'n', 'o', 'o', 'o', 'o', 'o', 0,   0,   'u', 'u', 'u', 'u',                 // F0-FC
};

// Offers each non-ASCII character to `tabela`: a nonzero answer replaces its whole byte sequence
// with that one char, and 0 keeps it. With the folding table "ção" goes from 5 bytes to the 3 of
// "cao". The output never outgrows the input, so the one reservation is enough.
template <typename Tabela>
std::string aplicar_tabela(std::string_view texto, Tabela tabela) {
    std::string saida;
    saida.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto b = static_cast<unsigned char>(texto[i]);
        if (b < 0x80) {
            saida += texto[i++];
            continue;
        }
        const std::size_t inicio = i;
        const char32_t c = proximo(texto, i);
        if (const char trocado = tabela(c)) {
            saida += trocado;
        } else {
            // Copies the source bytes instead of encoding `c` again, so an ill-formed sequence
            // comes through as it was and not as U+FFFD.
            saida.append(texto.substr(inicio, i - inicio));
        }
    }
    return saida;
}

// The error code needs no check here, because ICU returns null on failure and both callers test
// for that. The smart pointer closes the map when the thread that holds it ends.
std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> abrir_mapa_raiz() {
    UErrorCode erro = U_ZERO_ERROR;
    return {ucasemap_open("", 0, &erro), &ucasemap_close};
}

// Compared byte for byte with words already folded and lower-cased, so an entry with an accent or
// a capital would never match: "Página" arrives as "pagina". The declared size has to grow with
// the list.
constexpr std::array<std::string_view, 42> kPalavrasVazias = {
    "o",  "a",   "os",   "as",      "um",     "uma",   "uns",    "umas",   "de",    "da",  "do",      "das",     "dos",  "e",
    "ou", "em",  "no",   "na",      "nos",    "nas",   "com",    "sem",    "por",   "pra", "para",    "pro",     "que",  "the",
    "of", "and", "site", "oficial", "portal", "login", "entrar", "pagina", "perto", "mim", "proximo", "proxima", "hoje", "agora",
};

// Returns the non-empty runs between separators. `inicio` marks where the current run began and
// jumps past each separator, so separators in a row or at either end produce no piece: splitting
// "a  b " at blanks gives just "a" and "b".
template <typename Predicado>
std::vector<std::string_view> dividir_onde(std::string_view texto, Predicado e_separador) {
    std::vector<std::string_view> pecas;
    std::size_t inicio = 0;
    std::size_t i = 0;
    while (i < texto.size()) {
        const std::size_t antes = i;
        const char32_t c = proximo(texto, i);
        if (e_separador(c)) {
            if (antes > inicio) pecas.push_back(texto.substr(inicio, antes - inicio));
            inicio = i;
        }
    }
    if (texto.size() > inicio) pecas.push_back(texto.substr(inicio));
    return pecas;
}

}  // namespace

bool e_alfanumerico(char32_t c) {
    // ASCII is settled by ranges without a call into ICU. U+FFFD passes none of the tests further
    // down, so ill-formed bytes act as separators when a text is split into words.
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    const auto tipo = u_charType(u);
    return tipo == U_DECIMAL_DIGIT_NUMBER || tipo == U_LETTER_NUMBER || tipo == U_OTHER_NUMBER;
}

bool e_espaco_branco(char32_t c) {
    // The range 0x09 to 0x0D runs from tab to carriage return. Beyond ASCII the property also
    // covers the no-break space U+00A0, so that one separates and is trimmed like a plain blank.
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

namespace {

// Full case mapping of a whole text with the root locale's map. Mapping can grow a text (İ becomes i + combining
// dot, ß becomes SS), so it retries once with the size ICU asks for; on a failure the text comes back unchanged.
template <typename Mapear>
std::string mudar_caixa(std::string_view texto, Mapear mapear) {
    // Opened on a thread's first call and then reused, so no map is shared between threads.
    thread_local auto mapa = abrir_mapa_raiz();
    if (mapa == nullptr) return std::string(texto);
    // Half as much again plus 4 spares most texts the second round: 10 bytes get a buffer of 19,
    // and the fixed 4 gives very short texts room to grow.
    std::string saida(texto.size() + texto.size() / 2 + 4, '\0');
    for (int tentativa = 0; tentativa < 2; ++tentativa) {
        UErrorCode erro = U_ZERO_ERROR;
        const std::int32_t n = mapear(mapa.get(), saida.data(), static_cast<std::int32_t>(saida.size()), texto.data(),
                                      static_cast<std::int32_t>(texto.size()), &erro);
        if (erro == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow `n` is the full length ICU needs, so the second round has room for the
            // whole result.
            saida.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        if (U_FAILURE(erro)) return std::string(texto);
        // `n` leaves out any terminator. A result that fills the buffer exactly raises only a
        // warning, which U_FAILURE does not count as an error.
        saida.resize(static_cast<std::size_t>(n));
        return saida;
    }
    return std::string(texto);
}

}  // namespace

std::string minusculas(std::string_view texto) {
    // ASCII letters map one to one whatever surrounds them, so they can change in place. Any other
    // text goes to ICU whole, since the final sigma depends on its neighbours.
    if (so_ascii(texto)) {
        std::string saida(texto);
        for (char& ch : saida) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        return saida;
    }
    return mudar_caixa(texto, ucasemap_utf8ToLower);
}

std::string maiusculas(std::string_view texto) { return mudar_caixa(texto, ucasemap_utf8ToUpper); }

std::string busca_dobrar_acentos(std::string_view texto) {
    // The range test keeps the index inside the 61 entries. É is 0xC9, so entry 9 gives 'e'.
    // Capitals also turn into lower-case letters here while ASCII ones stay, so "École" becomes
    // "ecole" but "ÉCOLE" becomes "eCOLE".
    return aplicar_tabela(texto, [](char32_t c) -> char { return (c >= 0xC0 && c <= 0xFC) ? kAcentos[c - 0xC0] : 0; });
}

// Turns "ação" into "acao" but leaves "AÇÃO" and "señor" as they are.
std::string dobrar_acentos(std::string_view texto) {
    return aplicar_tabela(texto, [](char32_t c) -> char {
        if (c < 0xE0 || c > 0xFC || c == 0xF1) return 0;  // only the lower-case half, and ñ stays
        return kAcentos[c - 0xC0];
    });
}

std::string minusculas_por_caractere(std::string_view texto) {
    // In pure ASCII no mapping depends on a neighbour, so both kinds of lower-casing give the same
    // result.
    if (so_ascii(texto)) return minusculas(texto);
    thread_local auto mapa = abrir_mapa_raiz();
    if (mapa == nullptr) return std::string(texto);
    std::string saida;
    saida.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto b = static_cast<unsigned char>(texto[i]);
        if (b < 0x80) {
            saida += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            ++i;
            continue;
        }
        const std::size_t inicio = i;
        const char32_t c = proximo(texto, i);
        const std::string_view um = texto.substr(inicio, i - inicio);
        // The decoder answers U+FFFD for ill-formed input and for a real U+FFFD alike; only the
        // real one is spelled EF BF BD, so the bytes decide.
        if (c == kSubstituto && um != "\xEF\xBF\xBD") {
            saida += um;  // a stray byte is copied as it is
            continue;
        }
        // One character alone: ICU sees no context, so no rule looks at its neighbours (a capital sigma is always σ).
        char buf[32];
        UErrorCode erro = U_ZERO_ERROR;
        const std::int32_t n =
            ucasemap_utf8ToLower(mapa.get(), buf, sizeof buf, um.data(), static_cast<std::int32_t>(um.size()), &erro);
        // The length is checked before anything is read from `buf`. If the mapping fails or does
        // not fit, this one character stays as it was and the rest of the text is still
        // lower-cased.
        if (U_FAILURE(erro) || n < 0 || n > static_cast<std::int32_t>(sizeof buf))
            saida += um;
        else
            saida.append(buf, static_cast<std::size_t>(n));
    }
    return saida;
}

// Folding first leaves a text whose only accents are in the table as pure ASCII, so the
// lower-casing then takes its short path: "São" becomes "Sao", then "sao".
std::string busca_sem_acentos(std::string_view texto) { return minusculas(busca_dobrar_acentos(texto)); }

std::vector<std::string> busca_palavras(std::string_view texto) {
    const std::string dobrado = busca_sem_acentos(texto);
    // The pieces are views into the local `dobrado`, so they must be copied into strings before
    // the function returns. "Pão-de-Açúcar" gives "pao", "de" and "acucar".
    const std::vector<std::string_view> pecas = busca_dividir_por_nao_alfanumericos(dobrado);
    std::vector<std::string> palavras;
    palavras.reserve(pecas.size());
    for (std::string_view peca : pecas) palavras.emplace_back(peca);
    return palavras;
}

bool busca_e_palavra_vazia(std::string_view palavra_dobrada) {
    for (std::string_view vazia : kPalavrasVazias) {
        if (vazia == palavra_dobrada) return true;
    }
    return false;
}

// Keeps the order and any repeats, so a word given twice weighs twice in busca_relevancia. The
// result is empty when the input holds nothing but stop words.
std::vector<std::string> busca_sem_palavras_vazias(const std::vector<std::string>& palavras) {
    std::vector<std::string> saida;
    saida.reserve(palavras.size());
    for (const std::string& p : palavras) {
        if (!busca_e_palavra_vazia(p)) saida.push_back(p);
    }
    return saida;
}

std::vector<std::string_view> busca_separar_por_espacos(std::string_view texto) { return dividir_onde(texto, e_espaco_branco); }

std::vector<std::string_view> busca_dividir_por_nao_alfanumericos(std::string_view texto) {
    return dividir_onde(texto, [](char32_t c) { return !e_alfanumerico(c); });
}

std::vector<char32_t> busca_caracteres(std::string_view texto) {
    std::vector<char32_t> saida;
    // A text never has more characters than bytes, so the vector does not have to grow. Ill-formed
    // sequences show up in it as U+FFFD.
    saida.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) saida.push_back(proximo(texto, i));
    return saida;
}

// Unlike dividir_onde, this keeps empty pieces, so positions stay meaningful: "a,,b," split at ','
// gives "a", "", "b" and "". An empty text gives one empty piece, so the result always has at
// least one element.
std::vector<std::string_view> busca_dividir_por_caractere(std::string_view texto, char32_t separador) {
    std::vector<std::string_view> pecas;
    std::size_t inicio = 0;
    std::size_t i = 0;
    while (i < texto.size()) {
        const std::size_t antes = i;
        if (proximo(texto, i) == separador) {
            pecas.push_back(texto.substr(inicio, antes - inicio));
            inicio = i;
        }
    }
    // After a trailing separator `inicio` equals the size, where substr still returns an empty
    // view and does not throw.
    pecas.push_back(texto.substr(inicio));
    return pecas;
}

// An ill-formed sequence counts as one character, exactly as bytes_ate_caractere steps over it, so
// counts from here can be used as positions there. "ação" has 6 bytes and 4 characters.
std::size_t contar_caracteres(std::string_view texto) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < texto.size()) {
        if (static_cast<unsigned char>(texto[i]) < 0x80) {
            ++i;
        } else {
            proximo(texto, i);
        }
        ++n;
    }
    return n;
}

std::size_t bytes_ate_caractere(std::string_view texto, std::size_t indice_caractere) {
    std::size_t i = 0;
    // Each call moves `i` by one whole character. In "ação" index 2 gives byte 3: one byte for "a"
    // and two for "ç". The cost grows with the index, as the walk starts at the front each time.
    for (std::size_t k = 0; k < indice_caractere && i < texto.size(); ++k) proximo(texto, i);
    return i;
}

std::string_view primeiros_caracteres(std::string_view texto, std::size_t quantos_caracteres) {
    return texto.substr(0, bytes_ate_caractere(texto, quantos_caracteres));
}

// Cuts at the same offset as primeiros_caracteres, so for one count the two views together make up
// the whole text. A count past the end gives an empty view.
std::string_view sem_primeiros_caracteres(std::string_view texto, std::size_t quantos_caracteres) {
    return texto.substr(bytes_ate_caractere(texto, quantos_caracteres));
}

namespace {

// Drops characters from the end while `tirar` says so; `c` is negative for a malformed UTF-8 sequence.
template <typename Tirar>
std::string_view tirar_do_fim(std::string_view texto, Tirar tirar) {
    std::size_t fim = texto.size();
    // U8_PREV needs at least one byte before its position. A text made up only of characters to
    // drop leaves the loop here and yields an empty view.
    while (fim > 0) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
        auto pos = static_cast<std::int32_t>(fim);
        UChar32 c = 0;
        U8_PREV(s, 0, pos, c);
        if (!tirar(c)) break;
        // `pos` is now the start of the character just judged. The end moves there only after
        // `tirar` has agreed, so the first character to keep stays whole.
        fim = static_cast<std::size_t>(pos);
    }
    return texto.substr(0, fim);
}

}  // namespace

std::string_view aparar_fim(std::string_view texto) {
    // A malformed sequence counts as content and stops the trimming; the sign test also keeps a
    // negative value from being cast to a character.
    return tirar_do_fim(texto, [](UChar32 c) { return c >= 0 && e_espaco_branco(static_cast<char32_t>(c)); });
}

std::string_view aparar(std::string_view texto) {
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
        std::size_t i = inicio;
        // `i` is a trial offset that `inicio` follows only after a blank, so the first character
        // that is not one stays in.
        if (!e_espaco_branco(proximo(texto, i))) break;
        inicio = i;
    }
    return aparar_fim(texto.substr(inicio));
}

std::string_view sem_nao_alfanumericos_no_fim(std::string_view texto) {
    // Here a malformed sequence is dropped like punctuation, the opposite of aparar_fim: "casa!? "
    // becomes "casa".
    return tirar_do_fim(texto, [](UChar32 c) { return c < 0 || !e_alfanumerico(static_cast<char32_t>(c)); });
}

// Words are looked for as plain substrings, so "sol" is also found inside "consolo". For
// "restaurantes de Curitiba" against "Restaurante em Curitiba", "de" is dropped, "restaurantes" is
// missing but its stem "restaurant" is found, and "curitiba" is found directly: 2 of 2 gives 1.0.
float busca_relevancia(std::string_view consulta, std::string_view candidato) {
    const std::vector<std::string> palavras = busca_sem_palavras_vazias(busca_palavras(consulta));
    // A query with no words besides stop words leaves nothing to measure, and the division at the
    // end would be by zero.
    if (palavras.empty()) return 0.0f;
    const std::string alvo = busca_sem_acentos(candidato);
    std::size_t acertos = 0;
    for (const std::string& palavra : palavras) {
        if (alvo.find(palavra) != std::string::npos) {
            ++acertos;
            continue;
        }
        // A word of five or more characters also counts through its stem without the last two characters, so that
        // plurals and feminine forms ("paulistas", "paulista") still meet.
        const std::size_t caracteres = contar_caracteres(palavra);
        // The minimum of five leaves a stem of at least three characters ("casas" gives "cas");
        // shorter stems would turn up in too many unrelated words.
        if (caracteres >= 5 && alvo.find(primeiros_caracteres(palavra, caracteres - 2)) != std::string::npos) {
            ++acertos;
        }
    }
    return static_cast<float>(acertos) / static_cast<float>(palavras.size());
}

std::string busca_truncar(std::string_view texto, std::size_t max_caracteres) {
    const std::size_t corte = bytes_ate_caractere(texto, max_caracteres);
    // Reaching the end covers a text of exactly the limit as well as a shorter one, so neither
    // gets an ellipsis.
    if (corte == texto.size()) return std::string(texto);
    std::string_view cabeca = texto.substr(0, corte);
    // The cut may fall inside a word, so the head goes back to its last plain blank: "bom dia
    // mundo" at 9 characters is "bom dia m" and ends as "bom dia…". A head without a blank keeps
    // the hard cut.
    if (const std::size_t branco = cabeca.rfind(' '); branco != std::string_view::npos) cabeca = cabeca.substr(0, branco);
    std::string saida(cabeca);
    saida += "\u2026";
    return saida;
}

std::string busca_codificar_titulo(std::string_view texto) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string saida;
    // At worst every byte becomes three characters, as in "é", whose two bytes give "%C3%A9".
    saida.reserve(texto.size() * 3);
    for (unsigned char b : texto) {
        const bool fica = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '(' || b == ')' ||
                          b == ',' || b == '-' || b == '.' || b == '_';
        if (fica) {
            saida += static_cast<char>(b);
        } else {
            saida += '%';
            saida += kHex[b >> 4];
            saida += kHex[b & 0x0F];
        }
    }
    return saida;
}

// The search runs over the untouched original and resumes after each match, so text inserted from
// `para` is never matched again: replacing "a" with "aa" ends. An empty `de` would keep matching
// at the same place without end, so callers must not pass one.
void trocar_todos(std::string& texto, std::string_view de, std::string_view para) {
    std::string saida;
    saida.reserve(texto.size());
    std::size_t inicio = 0;
    for (std::size_t pos = texto.find(de); pos != std::string::npos; pos = texto.find(de, inicio)) {
        saida.append(texto, inicio, pos - inicio);
        saida += para;
        inicio = pos + de.size();
    }
    // Any match moves `inicio` past at least one byte, so 0 means nothing was found and the text
    // can stay as it is.
    if (inicio == 0) return;
    saida.append(texto, inicio, std::string::npos);
    texto = std::move(saida);
}

std::string busca_html_para_texto(std::string_view html) {
    std::string texto;
    texto.reserve(html.size());
    bool dentro_de_tag = false;
    for (char ch : html) {
        if (ch == '<') {
            // The blank keeps apart words that only a tag separated: "um<br>dois" gives "um dois".
            // Surplus blanks disappear in juntar_espacos at the end.
            texto += ' ';
            dentro_de_tag = true;
        } else if (ch == '>') {
            dentro_de_tag = false;
        } else if (!dentro_de_tag) {
            texto += ch;
        }
    }
    trocar_todos(texto, "&nbsp;", " ");
    trocar_todos(texto, "&quot;", "\"");
    // Decoded last so that an escaped entity is undone only once: "&amp;quot;" ends as "&quot;"
    // and not as a quotation mark.
    trocar_todos(texto, "&amp;", "&");
    return juntar_espacos(texto);
}

std::string juntar_espacos(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::string_view peca : busca_separar_por_espacos(texto)) {
        // The pieces are never empty, so a non-empty result means that one has already been
        // written.
        if (!saida.empty()) saida += ' ';
        saida += peca;
    }
    return saida;
}

std::string juntar(const std::vector<std::string>& pecas, std::string_view separador) {
    std::string saida;
    for (std::size_t i = 0; i < pecas.size(); ++i) {
        // Goes by index and not by whether the result is empty, because pieces may be empty here:
        // "" and "a" joined with "," give ",a".
        if (i > 0) saida += separador;
        saida += pecas[i];
    }
    return saida;
}

// The first byte carries the length mark and the top bits, each later byte six more bits: U+00E9
// gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9. The value is not checked, so callers must keep out
// surrogates and anything above 0x10FFFF.
void anexar_utf8(std::string& destino, char32_t c) {
    if (c < 0x80) {
        destino += static_cast<char>(c);
    } else if (c < 0x800) {
        destino += static_cast<char>(0xC0 | (c >> 6));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        destino += static_cast<char>(0xE0 | (c >> 12));
        destino += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        destino += static_cast<char>(0xF0 | (c >> 18));
        destino += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        destino += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        destino += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends without clearing `saida`, which lets the URL builder write keys and values straight into
// its query. A blank becomes '+', so a real plus has to be escaped: "a b+c" gives "a+b%2Bc".
void codificar_formulario(std::string_view texto, std::string& saida) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char b : texto) {
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '*' || b == '-' || b == '.' ||
            b == '_') {
            saida += static_cast<char>(b);
        } else if (b == ' ') {
            saida += '+';
        } else {
            saida += '%';
            saida += kHex[b >> 4];
            saida += kHex[b & 0x0F];
        }
    }
}

namespace {

std::optional<std::string> parte_da_url(CURLU* url, CURLUPart parte) {
    char* valor = nullptr;
    // libcurl reports a part the URL does not have as an error code, so an absent part and a
    // failed read both come out as nothing.
    if (curl_url_get(url, parte, &valor, 0) != CURLUE_OK || valor == nullptr) {
        curl_free(valor);
        return std::nullopt;
    }
    // Copied first, since the string belongs to libcurl's allocator and is released on the next
    // line.
    std::string saida(valor);
    curl_free(valor);
    return saida;
}

}  // namespace

std::optional<std::string> busca_url_com_parametros(std::string_view base, const ParesUrl& pares) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url) return std::nullopt;
    // libcurl reads up to a terminating zero, which a string view does not promise.
    const std::string base_texto(base);
    // No default scheme and no guessing: a relative or scheme-less base is refused, as an absolute-URL parser does.
    if (curl_url_set(url.get(), CURLUPART_URL, base_texto.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    // Query and fragment must be read before they are cleared below. The query comes back still
    // encoded, so the new pairs can follow it as text.
    std::string consulta = parte_da_url(url.get(), CURLUPART_QUERY).value_or("");
    const std::optional<std::string> fragmento = parte_da_url(url.get(), CURLUPART_FRAGMENT);
    // The query is written here and not handed back to the parser, which would rewrite its percent-escapes in
    // lower case.
    if (curl_url_set(url.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::optional<std::string> saida = parte_da_url(url.get(), CURLUPART_URL);
    if (!saida) return std::nullopt;
    for (const auto& [chave, valor] : pares) {
        if (!consulta.empty()) consulta += '&';
        codificar_formulario(chave, consulta);
        consulta += '=';
        codificar_formulario(valor, consulta);
    }
    // The fragment has to come last, or the pairs would become part of it. A base ending in
    // "/a?x=1#topo" with the pair q, "a b" ends in "/a?x=1&q=a+b#topo".
    if (!consulta.empty()) *saida += '?' + consulta;
    if (fragmento) *saida += '#' + *fragmento;
    return saida;
}

bool busca_contem_frase(std::string_view texto, std::string_view frase) {
    // Besides matching every text, an empty phrase must not get further, because the decoder needs
    // at least one byte.
    if (frase.empty()) return true;
    std::size_t i = 0;
    if (!e_alfanumerico(proximo(frase, i))) return texto.find(frase) != std::string_view::npos;
    // Occurrences are taken left to right without overlap; one that starts the text or follows a character that is
    // not alphanumeric is a word start.
    for (std::size_t pos = texto.find(frase); pos != std::string_view::npos; pos = texto.find(frase, pos + frase.size())) {
        // The test for 0 comes first because `anterior` needs a byte before `pos`. In "consolo
        // sol" the hit for "sol" at 3 follows an "n" and is passed over, while the one at 8
        // follows a blank and counts. The end of the word is not looked at, so "solar" matches
        // too.
        if (pos == 0 || !e_alfanumerico(anterior(texto, pos))) return true;
    }
    return false;
}

// An empty list gives false, whereas an empty phrase in the list gives true.
bool busca_contem_frase(std::string_view texto, std::span<const std::string_view> frases) {
    for (std::string_view frase : frases) {
        if (busca_contem_frase(texto, frase)) return true;
    }
    return false;
}

std::string minusculas_ascii(std::string_view texto) {
    std::string r(texto);
    for (char& c : r) c = minuscula_ascii(c);
    return r;
}

bool comeca_sem_caixa_ascii(std::string_view texto, std::string_view prefixo) noexcept {
    if (texto.size() < prefixo.size()) return false;
    for (std::size_t i = 0; i < prefixo.size(); ++i) {
        // Only the text's byte is lowered, so a capital in `prefixo` could never match. An empty
        // prefix fits any text.
        if (minuscula_ascii(texto[i]) != prefixo[i]) return false;
    }
    return true;
}

}  // namespace base::texto
