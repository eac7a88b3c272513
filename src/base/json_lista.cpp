#include "base/json_lista.hpp"

#include <cstddef>

namespace base {

namespace {

bool branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t pular_branco(std::string_view t, std::size_t i) {
    while (i < t.size() && branco(t[i])) ++i;
    return i;
}

// Where the item that begins at `i` ends (one past it), or npos when the text ends inside it. An item ends at
// depth 0 before a comma, a closing bracket or white space outside a string.
std::size_t fim_do_item(std::string_view t, std::size_t i) {
    std::size_t fundo = 0;
    bool em_texto = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (em_texto) {
            if (c == '\\')
                ++i;  // the escaped character, whatever it is
            else if (c == '"')
                em_texto = false;
            continue;
        }
        if (c == '"')
            em_texto = true;
        else if (c == '[' || c == '{')
            ++fundo;
        else if (c == ']' || c == '}') {
            if (fundo == 0) return i;  // the list's own closing bracket, after a bare value
            if (--fundo == 0) return i + 1;
        } else if (fundo == 0 && (c == ',' || branco(c))) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

PartesDaLista json_lista_partes(std::string_view texto) {
    PartesDaLista r;
    std::size_t i = pular_branco(texto, 0);
    if (i >= texto.size() || texto[i] != '[') return r;
    r.lista = true;
    i = pular_branco(texto, i + 1);
    if (i < texto.size() && texto[i] == ']') {
        r.fim_perdido = pular_branco(texto, i + 1) != texto.size();
        return r;
    }
    for (;;) {
        if (i >= texto.size()) {
            r.fim_perdido = true;
            return r;
        }
        const std::size_t fim = fim_do_item(texto, i);
        if (fim == std::string_view::npos || fim == i) {
            r.fim_perdido = true;
            return r;
        }
        r.itens.push_back(texto.substr(i, fim - i));
        i = pular_branco(texto, fim);
        if (i < texto.size() && texto[i] == ',') {
            i = pular_branco(texto, i + 1);
            continue;
        }
        if (i < texto.size() && texto[i] == ']') {
            r.fim_perdido = pular_branco(texto, i + 1) != texto.size();
            return r;
        }
        r.fim_perdido = true;
        return r;
    }
}

}  // namespace base
