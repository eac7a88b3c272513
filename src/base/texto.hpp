#pragma once
// Small pure text helpers shared by every subsystem: the search sources, the local index, the news radar, the trails and the
// voice code. Texts are UTF-8; a "character" is a Unicode scalar value. Every helper whose result depends on a length says in its
// name or parameter whether it counts characters or bytes.
//
// Ill-formed UTF-8 never makes a helper fail: a stray byte is treated as U+FFFD for classification and copied as it
// is wherever the helper copies text.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::texto {

using ParesUrl = std::vector<std::pair<std::string, std::string>>;

// Unicode properties used by the helpers (ICU is the one source of them).
[[nodiscard]] bool e_alfanumerico(char32_t c);   // Alphabetic, or general category Nd, Nl or No
[[nodiscard]] bool e_espaco_branco(char32_t c);  // White_Space property

// ASCII-only lower-casing, for protocol text whose case rules are ASCII's (scheme, host and header names, media
// types, HTML tag and attribute names, robots.txt directives): every other byte, UTF-8 included, stays as it is.
[[nodiscard]] constexpr char minuscula_ascii(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
[[nodiscard]] std::string minusculas_ascii(std::string_view texto);
// Whether `texto` begins with `prefixo` (given in lower case) regardless of ASCII case.
[[nodiscard]] bool comeca_sem_caixa_ascii(std::string_view texto, std::string_view prefixo) noexcept;

// Full default lower-case mapping of the whole text (context-sensitive final sigma included).
[[nodiscard]] std::string minusculas(std::string_view texto);
// Each character replaced by its own full lower-case mapping, with no look at its neighbours (no final sigma).
[[nodiscard]] std::string minusculas_por_caractere(std::string_view texto);
// Full default upper-case mapping of the whole text (ß becomes SS).
[[nodiscard]] std::string maiusculas(std::string_view texto);

// Folding. `busca_dobrar_acentos` maps the accented Latin-1 letters of both cases to a plain lower-case letter and
// leaves everything else (ASCII case included) as it is; `busca_sem_acentos` then lower-cases the result.
// `dobrar_acentos` replaces only the lower-case accented vowels and ç (not ñ); callers lower-case first.
[[nodiscard]] std::string busca_dobrar_acentos(std::string_view texto);
[[nodiscard]] std::string busca_sem_acentos(std::string_view texto);
[[nodiscard]] std::string dobrar_acentos(std::string_view texto);

// Splitting.
[[nodiscard]] std::vector<std::string> busca_palavras(std::string_view texto);  // folded, lower-case words
[[nodiscard]] std::vector<std::string> busca_sem_palavras_vazias(const std::vector<std::string>& palavras);
[[nodiscard]] bool busca_e_palavra_vazia(std::string_view palavra_dobrada);
[[nodiscard]] std::vector<std::string_view> busca_separar_por_espacos(std::string_view texto);
[[nodiscard]] std::vector<char32_t> busca_caracteres(std::string_view texto);
[[nodiscard]] std::vector<std::string_view> busca_dividir_por_caractere(std::string_view texto, char32_t separador);
[[nodiscard]] std::vector<std::string_view> busca_dividir_por_nao_alfanumericos(std::string_view texto);

// Counting and cutting by characters.
[[nodiscard]] std::size_t contar_caracteres(std::string_view texto);
// Byte offset of the start of character number `indice_caractere` (the text's byte length when it has fewer).
[[nodiscard]] std::size_t bytes_ate_caractere(std::string_view texto, std::size_t indice_caractere);
[[nodiscard]] std::string_view primeiros_caracteres(std::string_view texto, std::size_t quantos_caracteres);
[[nodiscard]] std::string_view sem_primeiros_caracteres(std::string_view texto, std::size_t quantos_caracteres);

// Trimming at Unicode white space.
[[nodiscard]] std::string_view aparar(std::string_view texto);
[[nodiscard]] std::string_view aparar_fim(std::string_view texto);
// The text without its trailing characters that are not alphanumeric.
[[nodiscard]] std::string_view sem_nao_alfanumericos_no_fim(std::string_view texto);

// Relevance of a candidate text to a query, 0 to 1 (share of the query's content words found in the candidate).
[[nodiscard]] float busca_relevancia(std::string_view consulta, std::string_view candidato);

// At most `max_caracteres` characters, cut back to the last blank, followed by "…" when anything was cut.
[[nodiscard]] std::string busca_truncar(std::string_view texto, std::size_t max_caracteres);

// Percent-encoding of a page title for a URL path: letters, digits and "(),-._" stay, every other byte is %XX.
[[nodiscard]] std::string busca_codificar_titulo(std::string_view texto);

// Tags dropped (each "<" leaves a blank), only &nbsp; &quot; &amp; decoded, white space collapsed and trimmed.
[[nodiscard]] std::string busca_html_para_texto(std::string_view html);

// Split at Unicode white space, joined with single blanks (so also trimmed).
[[nodiscard]] std::string juntar_espacos(std::string_view texto);
// The pieces joined with `separador` between them.
[[nodiscard]] std::string juntar(const std::vector<std::string>& pecas, std::string_view separador);
// Every occurrence of `de` (not empty) replaced by `para`, left to right, without overlap.
void trocar_todos(std::string& texto, std::string_view de, std::string_view para);
// The UTF-8 bytes of one scalar value, appended.
void anexar_utf8(std::string& destino, char32_t c);
// The first bytes of `texto`, at most `max_bytes`, ending where a character ends (never half a UTF-8 sequence).
[[nodiscard]] constexpr std::string_view prefixo_utf8(std::string_view texto, std::size_t max_bytes) noexcept {
    if (texto.size() <= max_bytes) return texto;
    std::size_t n = max_bytes;
    while (n > 0 && (static_cast<unsigned char>(texto[n]) & 0xC0) == 0x80) --n;
    return texto.substr(0, n);
}

// The base address with the pairs appended to its query in form-urlencoded form; nothing when the base is not an
// absolute URL.
[[nodiscard]] std::optional<std::string> busca_url_com_parametros(std::string_view base, const ParesUrl& pares);
// application/x-www-form-urlencoded byte serialisation of one key or value.
void codificar_formulario(std::string_view texto, std::string& saida);

// True at the first phrase that occurs at a word start of the text (or anywhere, for a phrase that does not begin
// with an alphanumeric character). Text and phrases are expected folded and lower-case.
[[nodiscard]] bool busca_contem_frase(std::string_view texto, std::span<const std::string_view> frases);
[[nodiscard]] bool busca_contem_frase(std::string_view texto, std::string_view frase);

}  // namespace base::texto
