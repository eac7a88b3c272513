/*
 * Pulls the title, the description and the host out of raw text by substring search, without
 * building a tree. The title and description readers look for tags in a lower-cased copy, carry
 * the offsets found there over to the text chosen by fonte_dos_cortes, and decode the references
 * in the piece they cut. No state is kept between calls, and the results own their bytes.
 */
#include "crawler/pagina.hpp"

#include <charconv>
#include <cstdint>

#include "base/texto.hpp"

namespace qel::crawler {
namespace {

// Longer names are not references, so a stray "&" costs a bounded look ahead.
constexpr std::size_t kMaxNomeReferencia = 9;
constexpr std::size_t kMinCaracteresDescricao = 20;

// Writes `c` only on success. std::from_chars accepts no "+", so one is removed first, and it must
// consume the whole text: "+65" in base 10 gives "A", while "12a" is refused.
bool numero(std::string_view digitos, int base_numerica, char32_t& c) {
    if (digitos.starts_with('+')) digitos.remove_prefix(1);
    if (digitos.empty()) return false;
    std::uint32_t valor = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), valor, base_numerica);
    if (erro != std::errc{} || fim != digitos.data() + digitos.size()) return false;
    if (valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF)) return false;
    c = valor == 160 ? U' ' : static_cast<char32_t>(valor);
    return true;
}

// The comma operator stores the character and then returns true; on false `c` is left untouched.
bool decodificar(std::string_view nome, char32_t& c) {
    if (nome == "lt") return c = U'<', true;
    if (nome == "gt") return c = U'>', true;
    if (nome == "amp") return c = U'&', true;
    if (nome == "quot") return c = U'"', true;
    if (nome == "apos") return c = U'\'', true;
    if (nome == "nbsp") return c = U' ', true;
    // Tested before the plain "#", which would hand "x41" to the decimal reader and have it
    // refused.
    if (nome.starts_with("#x") || nome.starts_with("#X")) return numero(nome.substr(2), 16, c);
    if (nome.starts_with('#')) return numero(nome.substr(1), 10, c);
    return false;
}

// Where a search of the lower-cased copy found something, the text is cut from the page as received when
// lower-casing kept every byte offset, else from the copy itself.
std::string_view fonte_dos_cortes(std::string_view html, const std::string& copia) {
    // The result borrows from one of the two arguments, so `copia` must outlive every piece cut
    // from it.
    return copia.size() == html.size() ? html : std::string_view(copia);
}

}  // namespace

std::string crawler_decodificar_entidades(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        const std::size_t e = texto.find('&', i);
        if (e == std::string_view::npos) {
            saida += texto.substr(i);
            break;
        }
        saida += texto.substr(i, e - i);
        // The ";" is looked for no further than the longest name: a text of nothing but "&" stays linear.
        const std::size_t pv = texto.substr(e + 1, kMaxNomeReferencia + 1).find(';');
        char32_t c = 0;
        if (pv != std::string_view::npos && decodificar(texto.substr(e + 1, pv), c)) {
            base::texto::anexar_utf8(saida, c);
            // Steps past the "&", the name and the ";": for "&lt;" at 5, `pv` is 2 and the scan
            // resumes at 9. Decoded output is not read again, so "&amp;lt;" becomes "&lt;".
            i = e + 1 + pv + 1;
        } else {
            saida += '&';
            // Only the "&" is consumed, so a reference right behind it still decodes: "&&lt;"
            // gives "&<".
            i = e + 1;
        }
    }
    return saida;
}

std::string crawler_titulo(std::string_view html) {
    const std::string copia = base::texto::minusculas(html);
    const std::size_t tag = copia.find("<title");
    if (tag == std::string::npos) return {};
    const std::size_t abre = copia.find('>', tag);
    if (abre == std::string::npos) return {};
    const std::size_t fecha = copia.find("</title>", abre + 1);
    if (fecha == std::string::npos) return {};
    const std::string_view dentro = fonte_dos_cortes(html, copia).substr(abre + 1, fecha - abre - 1);
    // Trimmed before decoding, so a blank that comes from "&nbsp;" at either end stays.
    return crawler_decodificar_entidades(base::texto::aparar(dentro));
}

std::string crawler_descricao(std::string_view html) {
    const std::string copia = base::texto::minusculas(html);
    const std::string_view fonte = fonte_dos_cortes(html, copia);
    std::size_t de = 0;
    while (true) {
        const std::size_t meta = copia.find("<meta", de);
        if (meta == std::string::npos) return {};
        const std::size_t fim = copia.find('>', meta);
        if (fim == std::string::npos) return {};
        // Moved forward before any `continue`, so each round starts past the tag just examined and
        // the loop must end.
        de = fim;
        const std::string_view tag = std::string_view(copia).substr(meta, fim - meta);
        if (tag.find("name=\"description\"") == std::string_view::npos &&
            tag.find("property=\"og:description\"") == std::string_view::npos) {
            continue;
        }
        constexpr std::string_view kConteudo = "content=\"";
        const std::size_t conteudo = tag.find(kConteudo);
        if (conteudo == std::string_view::npos) continue;
        const std::size_t aspas = tag.find('"', conteudo + kConteudo.size());
        if (aspas == std::string_view::npos) continue;
        // `conteudo` and `aspas` count from the start of the tag, and adding `meta` turns them
        // into page offsets. With the tag at 100 and `content="` at 25 within it, the value starts
        // at 100 + 25 + 9 = 134; a closing quote at 64 gives a length of 30.
        const std::size_t inicio = meta + conteudo + kConteudo.size();
        std::string valor =
            base::texto::juntar_espacos(crawler_decodificar_entidades(fonte.substr(inicio, meta + aspas - inicio)));
        // Measured after decoding, so "&amp;" counts as one character; a value that is too short
        // sends the search on to the next meta tag.
        if (base::texto::contar_caracteres(valor) >= kMinCaracteresDescricao) return valor;
    }
}

std::string crawler_formas_url(std::string_view url) {
    while (url.starts_with("https://")) url.remove_prefix(8);
    while (url.starts_with("http://")) url.remove_prefix(7);
    // Must follow the removal of the scheme, whose own slashes would otherwise end the text. With
    // no slash everything is kept, and a port stays too.
    url = url.substr(0, url.find('/'));
    while (url.starts_with("www.")) url.remove_prefix(4);
    return std::string(url);
}

}  // namespace qel::crawler
