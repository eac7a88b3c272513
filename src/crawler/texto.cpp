#include "crawler/texto.hpp"

#include "base/texto.hpp"
#include "crawler/pagina.hpp"

#include <array>
#include <optional>

namespace qel::crawler {

namespace {

// Elements whose content is never page text. Only the closing tag of the same element ends the skipping, so a
// "</script>" inside a style changes nothing.
constexpr std::array<std::string_view, 5> kElementosPulados = {"svg", "style", "script", "noscript", "template"};

// The code point at texto[i] and its length in bytes; an ill-formed sequence is one byte read as U+FFFD.
std::pair<char32_t, std::size_t> decodificar_em(std::string_view texto, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(texto[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n = 0;
    char32_t c = 0;
    char32_t minimo = 0;
    if ((b0 & 0xE0) == 0xC0) n = 2, c = b0 & 0x1F, minimo = 0x80;
    else if ((b0 & 0xF0) == 0xE0) n = 3, c = b0 & 0x0F, minimo = 0x800;
    else if ((b0 & 0xF8) == 0xF0) n = 4, c = b0 & 0x07, minimo = 0x10000;
    else return {U'\uFFFD', 1};
    if (i + n > texto.size()) return {U'\uFFFD', 1};
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(texto[i + k]);
        if ((b & 0xC0) != 0x80) return {U'\uFFFD', 1};
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimo || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {U'\uFFFD', 1};
    return {c, n};
}

// What a tag's name does when the tag ends: start skipping an element, end the skipping of that same element, or
// nothing.
void fechar_tag(std::string& nome, std::optional<std::string_view>& pulando) {
    while (nome.ends_with('/')) nome.pop_back();
    for (char& ch : nome) ch = base::texto::minuscula_ascii(ch);
    if (pulando) {
        if (nome.size() == pulando->size() + 1 && nome[0] == '/' && std::string_view(nome).substr(1) == *pulando) pulando.reset();
        return;
    }
    for (const std::string_view e : kElementosPulados)
        if (nome == e) pulando = e;
}

}  // namespace

std::string crawler_texto_cru(std::string_view html) {
    std::string texto;
    texto.reserve(html.size() / 4);
    bool na_tag = false, lendo_nome = false;
    std::string nome;
    std::optional<std::string_view> pulando;
    for (std::size_t i = 0; i < html.size();) {
        const char ch = html[i];
        if (ch == '<') {
            na_tag = lendo_nome = true;
            nome.clear();
            ++i;
            continue;
        }
        if (ch == '>') {
            // Outside a tag a ">" is dropped, whether an element is being skipped or not.
            if (na_tag) {
                fechar_tag(nome, pulando);
                na_tag = lendo_nome = false;
            }
            ++i;
            continue;
        }
        const auto [c, n] = decodificar_em(html, i);
        if (na_tag) {
            if (lendo_nome) {
                if (base::texto::e_espaco_branco(c))
                    lendo_nome = false;
                else
                    nome.append(html.substr(i, n));
            }
        } else if (!pulando) {
            texto.append(html.substr(i, n));
        }
        i += n;
    }
    return texto;
}

std::string crawler_texto_visivel(std::string_view html) {
    return crawler_decodificar_entidades(base::texto::juntar_espacos(crawler_texto_cru(html)));
}

}  // namespace qel::crawler
