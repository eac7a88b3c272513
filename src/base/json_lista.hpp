#pragma once
// The items of a JSON array text that may be damaged, each as its own text, so that a reader can take every item
// it can read from a list file (the history, the downloads) cut short, damaged in one item, or followed by bytes
// that are no JSON. The scan only finds where each top-level item begins and ends (strings with their escapes,
// brackets and braces nested inside them); it does not check the item: the caller parses each one.
//
// The list breaks off where the scan meets what cannot continue it: the end of the text inside an item or before
// the closing bracket, or, between two items, anything but a comma or the closing bracket; and anything but white
// space after the closing bracket. What came after that point is not guessed at.
#include <string_view>
#include <vector>

namespace base {

struct PartesDaLista {
    bool lista = false;                   // the text began as an array ("[" after white space)
    std::vector<std::string_view> itens;  // the whole items' texts, in order (views into the text)
    bool fim_perdido = false;             // the array did not end cleanly
};

[[nodiscard]] PartesDaLista json_lista_partes(std::string_view texto);

}  // namespace base
