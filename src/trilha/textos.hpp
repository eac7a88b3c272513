#pragma once
// Text helpers of the trails: capitalising a label, building a service address, decoding the character
// references of outside text, and the sensitive-topic test.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::trilha {

// The first character replaced by its full upper-case form (ß gives SS), the rest unchanged.
[[nodiscard]] std::string trilha_maiuscula_inicial(std::string_view texto);

// The base address with the pairs appended to its query, form-encoded, after any query it already has; the empty
// text when the base is not an absolute address (the request made with it then fails like any other).
[[nodiscard]] std::string trilha_endereco_com_consulta(std::string_view base,
                                                       const std::vector<std::pair<std::string, std::string>>& pares);

// HTML character references decoded (numeric ones and lt, gt, amp, nbsp, quot, apos; a no-break space becomes a
// blank), then the text cut at blanks (U+0020 only) and joined with single blanks.
[[nodiscard]] std::string trilha_decodificar_entidades(std::string_view texto);

// True when the folded text holds one of the stems of health, religion, sexual orientation, arrest and trial, or
// children, as a plain substring.
[[nodiscard]] bool trilha_tema_sensivel(std::string_view texto);

}  // namespace qel::trilha
