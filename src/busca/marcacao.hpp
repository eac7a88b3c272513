#pragma once
// Plain text out of the two kinds of markup the answer sources receive: wiki markup from the dictionary and
// HTML fragments from image credits. Pure; ill-formed UTF-8 is copied as it stands, never a failure.

#include <string>
#include <string_view>

namespace qel::busca {

// Links keep their last label, scope templates ({{escopo|…|X}}, {{escopo2|…|X}}) become "(X) ", every other
// template goes; a template nested in another ends at the first "}}", so the outer one's closing braces stay in
// the text. Then every "''" is removed from the left without overlap (bold "'''" leaves one apostrophe) and
// white space is collapsed to single blanks, trimmed.
[[nodiscard]] std::string busca_limpar_wikitexto(std::string_view wikitexto);

// Everything from a "<" to the next ">" dropped (a "<" with no later ">" drops the rest; a lone ">" is dropped
// too), then white space collapsed to single blanks, trimmed. Character references are left as written.
[[nodiscard]] std::string busca_sem_tags(std::string_view texto);

}  // namespace qel::busca
