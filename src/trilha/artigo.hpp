#pragma once
// The subject's article as the trails read it: the plain-text extract cut into numbered sections (each heading on
// a line of its own between runs of equal signs), each section into sentences, and the word tests that tie a
// title or a section to a sentence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::trilha {

struct SecaoDoArtigo {
    std::string titulo;        // without its equal signs, trimmed; empty for the introduction
    std::string texto;         // the section's lines, each followed by a line feed, untrimmed
    std::uint32_t numero = 0;  // 0 for the introduction, then 1, 2, ... in order (sub-headings included)

    bool operator==(const SecaoDoArtigo&) const = default;
};

inline constexpr std::string_view kNotaIncerteza = "O texto da fonte indica que esta informação é incerta.";

// Always begins with the introduction, even for an empty extract.
[[nodiscard]] std::vector<SecaoDoArtigo> trilha_secoes_do_artigo(std::string_view extrato);
// Sentences as trimmed slices of the text: a line is cut after a full stop followed by a blank and an upper-case
// letter; pieces of 20 bytes or fewer are dropped.
[[nodiscard]] std::vector<std::string_view> trilha_frases_do_texto(std::string_view texto);
// Notes, references, links, galleries and the like, which trails never read (the introduction never is).
[[nodiscard]] bool trilha_secao_ignorada(std::string_view titulo);
// The doubt note when the folded text hedges ("provavelmente", "cerca de", ...).
[[nodiscard]] std::optional<std::string> trilha_nota_incerteza(std::string_view texto);

// At least half of the useful words of the title, cut to their stems, occur in the folded sentence.
[[nodiscard]] bool trilha_frase_cita_titulo(std::string_view titulo, std::string_view frase);
// A folded word of at least 3 characters that is not a title stop word.
[[nodiscard]] bool trilha_palavra_util(std::string_view palavra_dobrada);
// The sentence names the section's subject: a long word of the title's part before " e ", by its head.
[[nodiscard]] bool trilha_secao_combina_frase(std::string_view titulo_secao, std::string_view frase);

// Sentence `i` of the list, joined with a blank to the next one when it has at most 219 characters and is not the
// last: a short sentence alone rarely tells the whole event.
[[nodiscard]] std::string trilha_frase_com_seguinte(const std::vector<std::string_view>& frases, std::size_t i);

// Word forms shared by the sentence readers. A trimmed word has no character that is not a letter or digit at
// either end; a digit core has no character that is not an ASCII digit at either end; a normal word is the
// trimmed word, folded.
[[nodiscard]] std::string_view trilha_palavra_aparada(std::string_view palavra);
[[nodiscard]] std::string_view trilha_nucleo_de_digitos(std::string_view palavra);
[[nodiscard]] std::string trilha_palavra_normal(std::string_view palavra);
// The words of a folded text between the characters that are not letters or digits.
[[nodiscard]] std::vector<std::string_view> trilha_palavras_dobradas(std::string_view dobrado);

}  // namespace qel::trilha
