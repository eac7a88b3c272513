#pragma once
// The full text of one article section for the trail view: the section's rendered HTML from Wikipedia, cleaned
// into a few paragraphs of plain text, with its first image and a note when editors marked part of it as
// lacking sources.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trilha/registros.hpp"

namespace base {
class Enderecos;
}

namespace qel::trilha {

inline constexpr std::string_view kDuvidaSemFonte = "Parte deste trecho está marcada pelos editores da Wikipédia como sem fonte.";
inline constexpr std::uint64_t kTempoContextoMs = 8000;
inline constexpr std::size_t kMaxCaracteresContexto = 2400;

// Hatnotes, styles, tables, reference marks, figures and headings removed; paragraphs of more than 30 characters
// kept, separated by an empty line.
[[nodiscard]] std::string trilha_limpar_secao_html(std::string_view html);
// The address of the first image on the media upload host (a scheme-relative one gets https:), or nothing.
[[nodiscard]] std::optional<std::string> trilha_imagem_da_secao(const base::Enderecos& enderecos, std::string_view html);
// One paragraph as plain text, or nothing when 30 characters or fewer are left.
[[nodiscard]] std::optional<std::string> trilha_limpar_frase(std::string_view paragrafo_html);

// The article's page address: the Wikipedia address, "/wiki/" and the title with blanks as underscores, encoded.
[[nodiscard]] std::string trilha_url_do_artigo(const base::Enderecos& enderecos, std::string_view artigo);

// Fetches and cleans section `secao` of the article; nothing when the section cannot be fetched.
[[nodiscard]] std::optional<Contexto> trilha_contexto(const base::Enderecos& enderecos, std::string_view artigo,
                                                      std::uint32_t secao);

}  // namespace qel::trilha
