#pragma once
// What the crawler reads out of a page's HTML with plain scanners (no HTML parser): the title, the description,
// the host of an address and the character-reference decoder. The search sources' page checks use the same
// readers. Pure functions; they never fail: broken markup gives empty values, never an error.

#include <string>
#include <string_view>

namespace qel::crawler {

// One pass: "&lt;" "&gt;" "&amp;" "&quot;" "&apos;" "&nbsp;" (a blank) and numeric references (decimal, or hex
// after "#x"/"#X"; a "+" after the "#" is allowed; 160 gives a blank) decoded, case-sensitively; a name longer than
// 9 bytes, an unknown name, a surrogate or a code point past U+10FFFF is left as written.
[[nodiscard]] std::string crawler_decodificar_entidades(std::string_view texto);

// The text of the first <title> element (tags found without regard to case), trimmed, references decoded; empty
// when the page has none.
[[nodiscard]] std::string crawler_titulo(std::string_view html);

// The first meta description (name="description" or property="og:description", double quotes) of at least 20
// characters, references decoded and white space collapsed; empty when there is none.
[[nodiscard]] std::string crawler_descricao(std::string_view html);

// The host part of an address as written: schemes, the path and leading "www." taken away.
[[nodiscard]] std::string crawler_formas_url(std::string_view url);

}  // namespace qel::crawler
