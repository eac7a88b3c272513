#pragma once
#include <string_view>

namespace qel::busca {

// True when the text names adult content: one of a fixed list of terms occurs anywhere in the lower-cased,
// accent-folded text (no word boundaries, so «pornografia» and «XXXIV» count). Pure; never fails.
[[nodiscard]] bool texto_e_adulto(std::string_view texto);

}  // namespace qel::busca
