#include "crawler/texto.hpp"

#include "base/texto.hpp"
#include "crawler/pagina.hpp"

#include <algorithm>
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

// Elements that stand apart from the text around them: their opening and closing tags (and a line break) end a
// word, so "<li>mundo</li><li>opinión</li>" reads as two words. Any other tag joins the text on its two sides,
// as inline markup inside a word ("<b>P</b>alavra") must. Sorted, for the binary search.
constexpr std::array<std::string_view, 49> kElementosBloco = {
    "address", "article", "aside",  "blockquote", "body",   "br",     "caption", "center",   "dd",    "details",
    "dialog",  "dir",     "div",    "dl",         "dt",     "fieldset", "figcaption", "figure", "footer", "form",
    "h1",      "h2",      "h3",     "h4",         "h5",     "h6",     "header",  "hgroup",   "hr",    "html",
    "legend",  "li",      "main",   "menu",       "nav",    "ol",     "option",  "p",        "pre",   "section",
    "summary", "table",   "tbody",  "td",         "tfoot",  "th",     "thead",   "tr",       "ul",
};
static_assert(std::is_sorted(kElementosBloco.begin(), kElementosBloco.end()));

constexpr std::string_view kAbreComentario = "<!--";
constexpr std::string_view kFechaComentario = "-->";

// What a tag's name does when the tag ends: start skipping an element, end the skipping of that same element, or
// nothing. True when the tag separates words.
bool fechar_tag(std::string& nome, std::optional<std::string_view>& pulando) {
    while (nome.ends_with('/')) nome.pop_back();
    for (char& ch : nome) ch = base::texto::minuscula_ascii(ch);
    if (pulando) {
        if (nome.size() == pulando->size() + 1 && nome[0] == '/' && std::string_view(nome).substr(1) == *pulando) pulando.reset();
        return false;
    }
    for (const std::string_view e : kElementosPulados)
        if (nome == e) pulando = e;
    const std::string_view elemento = std::string_view(nome).substr(nome.starts_with('/') ? 1 : 0);
    return std::binary_search(kElementosBloco.begin(), kElementosBloco.end(), elemento);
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
        // A comment runs to its "-->" (to the end of the page when it has none), whatever it holds: a ">" inside
        // it, or the markup of a conditional comment, is not the page's. Inside a skipped element only that
        // element's closing tag counts, so a "<!--" in a script does not hide the script's end.
        if (ch == '<' && !pulando && html.substr(i).starts_with(kAbreComentario)) {
            // From the "!": "<!-->" and "<!--->" are comments that end at once.
            const std::size_t fim = html.find(kFechaComentario, i + 2);
            i = fim == std::string_view::npos ? html.size() : fim + kFechaComentario.size();
            na_tag = lendo_nome = false;
            continue;
        }
        if (ch == '<') {
            na_tag = lendo_nome = true;
            nome.clear();
            ++i;
            continue;
        }
        if (ch == '>') {
            // Outside a tag a ">" is dropped, whether an element is being skipped or not.
            if (na_tag) {
                if (fechar_tag(nome, pulando)) texto += ' ';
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
