/*
 * Reads an attribute by scanning the tag's text directly, without parsing HTML, and names an image
 * type from leading bytes; neither function keeps state.
 */
#include "atalhos/link.hpp"

#include "base/http.hpp"
#include "base/texto.hpp"

namespace qel::atalhos {

namespace {

bool branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::optional<std::string> atalhos_ler_link(std::string_view tag, std::string_view nome) {
    // An empty name would match at every position without advancing, and the loop could run
    // forever.
    if (nome.empty()) return std::nullopt;
    const std::string baixo = base::texto::minusculas_ascii(tag);
    std::size_t de = 0;
    for (;;) {
        const auto achou = baixo.find(nome, de);
        if (achou == std::string::npos) return std::nullopt;
        // Advancing first makes each rejected match resume past itself: for "href", the text
        // `data-href="a" href="b"` fails on the "-" and then gives "b".
        de = achou + nome.size();
        if (achou > 0 && !branco(tag[achou - 1])) continue;
        const std::size_t igual = achou + nome.size();
        if (igual >= tag.size() || tag[igual] != '=') continue;
        const std::size_t v = igual + 1;
        if (v >= tag.size()) return std::nullopt;
        if (tag[v] == '"' || tag[v] == '\'') {
            // Only the opening kind of quote closes the value, so an apostrophe inside double
            // quotes is kept.
            const auto fecha = tag.find(tag[v], v + 1);
            if (fecha == std::string_view::npos) return std::nullopt;
            return std::string(tag.substr(v + 1, fecha - v - 1));
        }
        std::size_t f = v;
        while (f < tag.size() && !branco(tag[f]) && tag[f] != '>') ++f;
        return std::string(tag.substr(v, f - v));
    }
}

std::optional<std::string> icone_tipo_mime(std::string_view b) {
    auto comeca = [&b](std::string_view assinatura) {
        return b.size() >= assinatura.size() && b.substr(0, assinatura.size()) == assinatura;
    };
    if (b.size() >= 8 && comeca(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
    // The explicit length is needed: this signature starts with a zero byte, which would end a
    // plain literal at once.
    if (b.size() >= 4 && comeca(std::string_view("\0\0\1\0", 4))) return "image/x-icon";
    if (b.size() >= 3 && comeca("\xFF\xD8\xFF")) return "image/jpeg";
    if (b.size() >= 4 && comeca("GIF8")) return "image/gif";
    // RIFF is a container shared with audio and video, so the form name at byte 8 has to match
    // too.
    if (b.size() >= 13 && comeca("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
    // SVG is text without a signature, so it is tried last; the cut at 400 may split a character,
    // which the substitution absorbs.
    const std::string texto = base::texto::minusculas(base::utf8_com_substitutos(b.substr(0, 400)));
    if (texto.find("<svg") != std::string::npos) return "image/svg+xml";
    return std::nullopt;
}

}  // namespace qel::atalhos
