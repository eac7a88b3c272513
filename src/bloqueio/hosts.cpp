/*
 * Scans a hosts-format text line by line without copying it, and adds the last word of a line to
 * the caller's set when it looks like a domain; names already there stay, and repeats are merged.
 */
#include "bloqueio/hosts.hpp"
#include "base/texto.hpp"

namespace qel::bloqueio {

namespace {

bool branco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

void bloqueio_ler_hosts(std::string_view texto, Conjunto& conjunto) {
    std::size_t pos = 0;
    while (pos <= texto.size()) {
        const auto fim_linha = texto.find('\n', pos);
        std::string_view linha =
            texto.substr(pos, fim_linha == std::string_view::npos ? std::string_view::npos : fim_linha - pos);
        // Going one past the end stops the loop after a last line without LF.
        pos = fim_linha == std::string_view::npos ? texto.size() + 1 : fim_linha + 1;
        linha = linha.substr(0, linha.find('#'));
        while (!linha.empty() && branco(linha.back())) linha.remove_suffix(1);
        std::size_t i = linha.size();
        while (i > 0 && !branco(linha[i - 1])) --i;
        const std::string_view palavra = linha.substr(i);
        // Blank and comment-only lines leave an empty word, which the dot test skips too.
        if (palavra.find('.') == std::string_view::npos || palavra == "0.0.0.0" || palavra == "127.0.0.1") continue;
        conjunto.insert(base::texto::minusculas_ascii(palavra));
    }
}

}  // namespace qel::bloqueio
