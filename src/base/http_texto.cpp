// Turning a response body into UTF-8 text: the declared charset (WHATWG labels), a byte-order mark, or detection.

#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <memory>

#include "base/http.hpp"
#include "base/http_charset.hpp"
#include "base/texto.hpp"

namespace base {
namespace {

// Turns the bytes of a response into UTF-8, choosing the source encoding in a fixed order.
// http_texto takes the label from the Content-Type header and passes it to http_decodificar, where
// a byte-order mark comes first, then that label, then, for HTML, the page's own meta declaration,
// and last detection, unless the caller asked for UTF-8 as the default. Labels from all these
// sources are looked up in kRotulos, and one that is not there leads to reading the bytes as
// UTF-8. Converting does not fail on malformed input: what cannot be read becomes U+FFFD.
struct Rotulo {
    std::string_view rotulo;
    std::string_view codificacao;  // a name ICU's converter table knows
};

// The labels pages and services use in practice, with the encodings the web platform gives them (notably
// "iso-8859-1" and "ascii" read as windows-1252, its superset).
constexpr std::array<Rotulo, 58> kRotulos = {{
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"windows-1252", "windows-1252"},
    {"latin1", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"ascii", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso8859-15", "ISO-8859-15"},
    {"latin9", "ISO-8859-15"},
    {"l9", "ISO-8859-15"},
    {"iso-8859-2", "ISO-8859-2"},
    {"latin2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-9", "windows-1254"},
    {"latin5", "windows-1254"},
    {"iso-8859-13", "ISO-8859-13"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    {"ibm866", "ibm-866"},
    {"macintosh", "macintosh"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"euc-jp", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"gbk", "GBK"},
    {"gb2312", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"},
    {"euc-kr", "EUC-KR"},
    {"utf-16le", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"},
}};

// Strips blanks and quotes of either kind from both ends, in any mix, before lower-casing: a value
// written as ' "UTF-8"' becomes "utf-8". The labels in kRotulos must therefore be in lower case to
// be found.
std::string normalizar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"' || s.front() == '\'')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"' || s.back() == '\'')) {
        s.remove_suffix(1);
    }
    return texto::minusculas_ascii(s);
}

// The match is exact after normalizar, and empty means an unknown label. The view points into the
// constant table, so it stays valid after the label passed in is gone.
std::string_view codificacao_de(std::string_view rotulo) {
    const std::string n = normalizar(rotulo);
    for (const Rotulo& r : kRotulos) {
        if (r.rotulo == n) return r.codificacao;
    }
    return {};
}

}  // namespace

std::string utf8_com_substitutos(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto n = static_cast<std::int32_t>(bytes.size());
    std::string saida;
    saida.reserve(bytes.size());
    std::int32_t i = 0;
    while (i < n) {
        const std::int32_t inicio = i;
        UChar32 c = 0;
        // Moves i past one character, or past one ill-formed sequence with c negative. Well-formed
        // bytes are copied as they stand and each bad sequence becomes the three bytes of U+FFFD:
        // "a\xFF" followed by "b" goes in as 3 bytes and comes out as 5.
        U8_NEXT(s, i, n, c);
        if (c < 0) {
            saida += "\xEF\xBF\xBD";
        } else {
            saida.append(bytes.data() + inicio, static_cast<std::size_t>(i - inicio));
        }
    }
    return saida;
}

namespace {

std::string com_icu(std::string_view bytes, std::string_view codificacao) {
    UErrorCode erro = U_ZERO_ERROR;
    // ucnv_open needs a terminated string, which a string_view does not promise.
    const std::string nome(codificacao);
    std::unique_ptr<UConverter, decltype(&ucnv_close)> conv(ucnv_open(nome.c_str(), &erro), &ucnv_close);
    // Without a converter the text is still delivered, read as UTF-8 with substitutes, so callers
    // have no error to handle.
    if (U_FAILURE(erro) || !conv) return utf8_com_substitutos(bytes);
    // The default callback substitutes U+FFFD for every byte sequence the charset cannot map.
    const icu::UnicodeString texto(bytes.data(), static_cast<std::int32_t>(bytes.size()), conv.get(), erro);
    if (U_FAILURE(erro)) return utf8_com_substitutos(bytes);
    std::string saida;
    texto.toUTF8String(saida);
    return saida;
}

// Guesses the charset from the bytes alone; empty when the detector cannot be created, refuses the
// data or has no name to give.
std::string detectar(std::string_view bytes) {
    std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> d(uchardet_new(), &uchardet_delete);
    if (!d) return {};
    if (uchardet_handle_data(d.get(), bytes.data(), bytes.size()) != 0) return {};
    // The end of the data must be signalled before the charset is asked for, as the detector
    // settles its answer then.
    uchardet_data_end(d.get());
    const char* nome = uchardet_get_charset(d.get());
    // Copied because the name belongs to the detector, which is freed on return.
    return nome ? std::string(nome) : std::string();
}

}  // namespace

namespace detail {
// Opens the label table to the meta prescan, which uses an empty answer to reject labels that
// could not be decoded here.
std::string_view codificacao_web(std::string_view rotulo) { return codificacao_de(rotulo); }
}  // namespace detail

// Answers the first charset parameter of a Content-Type value, normalised: "text/html;
// charset=UTF-8" gives "utf-8". An empty string stands for both a missing parameter and an empty
// value.
std::string http_charset_de(std::string_view tipo) {
    std::size_t i = tipo.find(';');
    while (i != std::string_view::npos) {
        std::string_view parametro = tipo.substr(i + 1);
        const std::size_t fim = parametro.find(';');
        const std::string_view este = parametro.substr(0, fim);
        const std::size_t igual = este.find('=');
        if (igual != std::string_view::npos && normalizar(este.substr(0, igual)) == "charset") {
            return normalizar(este.substr(igual + 1));
        }
        // fim counts from i + 1, hence the sum: in "a/b;x=1;charset=l1" i is 3 and fim is 3, which
        // gives 7, the second ';'.
        i = fim == std::string_view::npos ? fim : i + 1 + fim;
    }
    return {};
}

std::string http_decodificar(std::string_view bytes, std::string_view rotulo, SemCharset sem) {
    // A byte-order mark overrules even the label from the header, and is removed so that it does
    // not show up in the text.
    if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_com_substitutos(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return com_icu(bytes.substr(2), "UTF-16LE");
    if (bytes.starts_with("\xFE\xFF")) return com_icu(bytes.substr(2), "UTF-16BE");
    std::string_view codificacao;
    std::string detectado;
    std::string declarado;
    if (rotulo.empty() && sem == SemCharset::html) declarado = http_charset_meta(bytes);
    if (!rotulo.empty()) {
        // An unknown label leaves codificacao empty and does not fall through to the meta
        // declaration or detection.
        codificacao = codificacao_de(rotulo);
    } else if (!declarado.empty()) {
        codificacao = codificacao_de(declarado);
    } else if (sem != SemCharset::utf8) {
        detectado = detectar(bytes);
        codificacao = codificacao_de(detectado);
    }
    // Empty covers an unknown label, an undetected charset and the UTF-8 default alike.
    if (codificacao.empty() || codificacao == "UTF-8") return utf8_com_substitutos(bytes);
    return com_icu(bytes, codificacao);
}

// A response without the header gets an empty label, which leaves the choice to the bytes and to
// sem.
std::string http_texto(const RespostaHttp& resposta, SemCharset sem) {
    const std::string rotulo = http_charset_de(resposta.cabecalho("content-type").value_or(""));
    return http_decodificar(resposta.corpo, rotulo, sem);
}

}  // namespace base
