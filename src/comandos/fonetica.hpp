#pragma once
// The phonetic fold and the edit distance that spoken names and spoken commands are compared with. A speech
// recogniser writes what it hears, so "gugou" and "google" must meet: both fold to "gugl" and an edit distance
// below 2 between folds of four or more characters counts as the same word.
#include <cstddef>
#include <string>
#include <string_view>

namespace qel::comandos {

// Lower-cased (Unicode), then "ee"→"i", "ea"→"i", "oo"→"u", "ou"→"au", "ow"→"au", "ph"→"f", "th"→"t", "ck"→"c",
// "k"→"c", "w"→"u", "y"→"i", "h" removed, "q"→"c", each over the whole text in this order; a final "e" dropped
// when the text has at least four bytes; runs of one character reduced to one.
[[nodiscard]] std::string comandos_fonetica(std::string_view palavra);

// The Levenshtein distance in Unicode code points (insertion, deletion and substitution cost 1 each).
[[nodiscard]] std::size_t comandos_similaridade(std::string_view a, std::string_view b);

}  // namespace qel::comandos
