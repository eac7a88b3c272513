// The normalisers of the tokenizer.json reader.
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/base64.hpp"
#include "base/texto.hpp"
#include "classificador/tokenizador_partes.hpp"

namespace qel::classificador::detail {

namespace {

// ICU works in UTF-16 while the texts here are UTF-8, so the normalisers built on ICU strings
// convert on the way in with de_utf8 and back out here. toUTF8String appends, hence the fresh
// string.
std::string para_utf8(const icu::UnicodeString& u) {
    std::string s;
    u.toUTF8String(s);
    return s;
}

// Ill-formed UTF-8 becomes U+FFFD here, so a round trip through para_utf8 can change a malformed
// text even when the normaliser itself had nothing to do. The length passes through a signed
// 32-bit integer, which bounds the text size.
icu::UnicodeString de_utf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of `i`
// matters: 01 02 00 00 gives 0x0201 = 513. The casts to unsigned char stop bytes of 0x80 and above
// from sign-extending. The caller guarantees that i + 3 is inside `b`.
std::uint32_t ler_u32(std::string_view b, std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 3])) << 24;
}

// Bytes of one UTF-8 character at the start of `s` (0 when it is malformed).
std::size_t tamanho_utf8(std::string_view s) {
    // `s` must not be empty. The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so
    // two bytes. A stray continuation byte such as 0x80 matches no case and gives 0.
    const auto c = static_cast<unsigned char>(s[0]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    // Every further byte must have the form 10xxxxxx, so 0xC3 followed by 'A' (0x41) gives 0
    // rather than swallowing the letter.
    for (std::size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

// Each part receives the previous part's output, so the order of the list matters. The parts are
// called unchecked: ler_normalizador must never store a null one. An empty list returns the text
// unchanged.
class Sequencia final : public Normalizador {
public:
    std::vector<std::unique_ptr<Normalizador>> partes;
    std::string aplicar(std::string texto) const override {
        for (const auto& p : partes) texto = p->aplicar(std::move(texto));
        return texto;
    }
};

class Precompilado final : public Normalizador {
public:
    explicit Precompilado(MapaCaracteres mapa) : m_mapa(std::move(mapa)) {}
    std::string aplicar(std::string texto) const override { return m_mapa.normalizar(texto); }

private:
    MapaCaracteres m_mapa;
};

// Holds a pointer to one of ICU's shared singletons, which ICU owns, so it must not be deleted. If
// ICU reports a failure, the text comes back as it was.
class FormaUnicode final : public Normalizador {
public:
    explicit FormaUnicode(const icu::Normalizer2* n) : m_n(n) {}
    std::string aplicar(std::string texto) const override {
        UErrorCode e = U_ZERO_ERROR;
        const auto r = m_n->normalize(de_utf8(texto), e);
        return U_SUCCESS(e) ? para_utf8(r) : texto;
    }

private:
    const icu::Normalizer2* m_n;
};

// The root locale keeps the result independent of the machine's language settings: "I" becomes "i"
// even under a Turkish locale, where it would otherwise become a dotless i.
class Minusculas final : public Normalizador {
public:
    std::string aplicar(std::string texto) const override { return para_utf8(de_utf8(texto).toLower(icu::Locale::getRoot())); }
};

// Trims whole code points rather than bytes, because espaco_js also accepts white space that takes
// several bytes in UTF-8, such as U+00A0.
class Aparar final : public Normalizador {
public:
    bool esquerda = false;
    bool direita = false;
    std::string aplicar(std::string texto) const override {
        const auto pontos = pontos_de_codigo(texto);
        std::size_t i = 0;
        std::size_t f = pontos.size();
        if (esquerda) {
            while (i < f && espaco_js(pontos[i])) ++i;
        }
        // The bound f > i keeps this pass from crossing the left one: a text of only spaces ends
        // with i == f and yields an empty string.
        if (direita) {
            while (f > i && espaco_js(pontos[f - 1])) --f;
        }
        std::string r;
        // The result is re-encoded from the code points, so ill-formed input leaves as U+FFFD even
        // when nothing is trimmed.
        for (std::size_t k = i; k < f; ++k) anexar_utf8(r, pontos[k]);
        return r;
    }
};

// Works on the code points as they come, without decomposing them. A precomposed U+00E9 is a
// letter and stays, while "e" followed by U+0301 loses its mark; an NFD or NFKD step earlier in
// the sequence is what exposes the accents.
class SemAcentos final : public Normalizador {
public:
    // Every mark (general categories Mn, Mc, Me) goes.
    std::string aplicar(std::string texto) const override {
        std::string r;
        for (char32_t c : pontos_de_codigo(texto)) {
            if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) == 0) anexar_utf8(r, c);
        }
        return r;
    }
};

// The prefix is added unconditionally, even to an empty text or to one that already begins with
// it.
class Prefixo final : public Normalizador {
public:
    std::string prefixo;
    std::string aplicar(std::string texto) const override { return prefixo + texto; }
};

// Replaces non-overlapping occurrences from left to right. With "aa" to "b", the text "aaa"
// becomes "ba": the search resumes at byte 2, where a single "a" remains.
class TrocarTexto final : public Normalizador {
public:
    std::string de;
    std::string para;
    std::string aplicar(std::string texto) const override {
        // An empty search text would be found at every position without moving `i`, and the loop
        // would never end.
        if (de.empty()) return texto;
        std::string r;
        std::size_t i = 0;
        for (;;) {
            const auto p = texto.find(de, i);
            if (p == std::string::npos) break;
            r.append(texto, i, p - i);
            r += para;
            // Resuming after the match in the source, not in the output, means inserted text is
            // never searched again, so replacing "a" with "aa" still ends.
            i = p + de.size();
        }
        r.append(texto, i);
        return r;
    }
};

// Owns the compiled pattern, which each matcher refers to, and keeps the replacement already in
// UTF-16 so that it is converted once and not on every call.
class TrocarExpressao final : public Normalizador {
public:
    TrocarExpressao(std::unique_ptr<icu::RegexPattern> padrao, std::string para)
        : m_padrao(std::move(padrao)), m_para(de_utf8(para)) {}
    std::string aplicar(std::string texto) const override {
        UErrorCode e = U_ZERO_ERROR;
        const icu::UnicodeString entrada = de_utf8(texto);
        // The matcher carries the search position, so each call makes its own and the shared
        // pattern stays constant across threads. It refers to `entrada` without copying it, which
        // is why that string is a named local declared before it.
        std::unique_ptr<icu::RegexMatcher> m(m_padrao->matcher(entrada, e));
        if (U_FAILURE(e)) return texto;
        // The replacement is literal text (no group references).
        icu::UnicodeString saida;
        std::int32_t ultimo = 0;
        // start and end are UTF-16 offsets, the same units append uses on `entrada`. An error
        // during the search ends the loop, and the text after the last match is then copied as it
        // stands.
        while (m->find(e) && U_SUCCESS(e)) {
            const std::int32_t ini = m->start(e);
            const std::int32_t fim = m->end(e);
            saida.append(entrada, ultimo, ini - ultimo);
            saida.append(m_para);
            ultimo = fim;
            if (fim == ini) break;  // an empty match would never advance
        }
        saida.append(entrada, ultimo, entrada.length() - ultimo);
        return para_utf8(saida);
    }

private:
    std::unique_ptr<icu::RegexPattern> m_padrao;
    icu::UnicodeString m_para;
};

// A missing member and one of another type give the same error; `onde` names the component in the
// message.
std::expected<std::string, std::string> texto_do_campo(const base::Json& j, const char* chave, const char* onde) {
    const auto it = j.find(chave);
    if (it == j.end() || !it->is_string()) return std::unexpected(std::string(onde) + ": falta o texto " + chave);
    return it->get<std::string>();
}

// Unlike texto_do_campo this never fails: an absent member, or one that is not a boolean, gives
// `padrao`.
bool booleano_de(const base::Json& j, const char* chave, bool padrao) {
    const auto it = j.find(chave);
    return it != j.end() && it->is_boolean() ? it->get<bool>() : padrao;
}

}  // namespace

bool espaco_js(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::vector<char32_t> pontos_de_codigo(std::string_view texto) { return base::texto::busca_caracteres(texto); }

// Splits the decoded bytes into trie and texts, copying both so that the map does not depend on
// the caller's buffer. With n = 8, bytes 4 to 11 hold two units and the texts begin at byte 12.
std::expected<MapaCaracteres, std::string> MapaCaracteres::ler(std::string_view b) {
    if (b.size() < 4) return std::unexpected(std::string("precompiled_charsmap: curto demais"));
    const std::uint32_t n = ler_u32(b, 0);
    // The size test above comes first because b.size() - 4 is unsigned and would wrap for a
    // shorter input.
    if (n % 4 != 0 || n > b.size() - 4) return std::unexpected(std::string("precompiled_charsmap: tamanho do trie inválido"));
    MapaCaracteres m;
    m.m_unidades.resize(n / 4);
    for (std::size_t i = 0; i < m.m_unidades.size(); ++i) m.m_unidades[i] = ler_u32(b, 4 + 4 * i);
    m.m_textos.assign(b.substr(4 + n));
    // prefixo_mais_longo reads unit 0 without a check, so a map must hold at least one unit.
    if (m.m_unidades.empty()) return std::unexpected(std::string("precompiled_charsmap: trie vazio"));
    return m;
}

// Walks the trie one byte at a time, remembering the last node that had a value, so a longer entry
// beats a shorter one and a failed longer attempt falls back to it. The returned view points into
// m_textos and is valid only while the map lives unchanged.
std::pair<std::size_t, std::string_view> MapaCaracteres::prefixo_mais_longo(std::string_view texto) const {
    // Bit 9 becomes a shift of 8 (512 >> 6), which lets large offsets fit: a unit with 3 in its
    // upper bits and bit 9 set has offset 3 << 8 = 768.
    const auto offset = [](std::uint32_t u) { return (u >> 10) << ((u & (1u << 9)) >> 6); };
    // Bit 31 is kept in the label so that a unit with that bit set can never equal an input byte.
    const auto rotulo = [](std::uint32_t u) { return u & ((1u << 31) | 0xFF); };
    const auto tem_folha = [](std::uint32_t u) { return ((u >> 8) & 1) == 1; };
    std::size_t melhor = 0;
    std::uint32_t valor = 0;
    std::size_t pos = offset(m_unidades[0]);
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // A child sits at the parent's offset XOR the byte: from offset 4, 'a' (0x61) leads to
        // unit 0x65 = 101. The position comes from file data, so it is checked against the array
        // before each read.
        pos ^= c;
        if (pos >= m_unidades.size()) break;
        const std::uint32_t u = m_unidades[pos];
        if (rotulo(u) != c) break;
        pos ^= offset(u);
        if (pos >= m_unidades.size()) break;
        if (tem_folha(u)) {
            melhor = i + 1;
            // After the XOR with the node's own offset, `pos` is the unit holding its value; bit
            // 31 is masked off to leave the start of the replacement in m_textos.
            valor = m_unidades[pos] & ((1u << 31) - 1);
        }
    }
    // A value pointing past the texts counts as no match, so the input is kept rather than
    // replaced with nothing.
    if (melhor == 0 || valor >= m_textos.size()) return {0, {}};
    const std::string_view resto = std::string_view(m_textos).substr(valor);
    const auto fim = resto.find('\0');
    return {melhor, fim == std::string_view::npos ? resto : resto.substr(0, fim)};
}

// Scans the input once and never feeds replacements back into the map. Each turn consumes at least
// one byte, so it ends on any input.
std::string MapaCaracteres::normalizar(std::string_view texto) const {
    std::string r;
    r.reserve(texto.size());
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto resto = texto.substr(i);
        const auto [n, troca] = prefixo_mais_longo(resto);
        // Tests the matched length and not the replacement, because an entry with an empty
        // replacement is a valid match that deletes its text.
        if (n > 0) {
            r += troca;
            i += n;
            continue;
        }
        const std::size_t k = tamanho_utf8(resto);
        if (k == 0) {
            r += "\xEF\xBF\xBD";
            // Only one byte is skipped, so what follows gets its own chance: a lone 0xC3 before
            // "a" gives U+FFFD and then "a".
            ++i;
        } else {
            r.append(resto.substr(0, k));
            i += k;
        }
    }
    return r;
}

// Has three outcomes: an error, a normaliser, or a success holding a null pointer, which means
// there is nothing to apply. Callers must tell the last two apart before calling aplicar.
std::expected<std::unique_ptr<Normalizador>, std::string> ler_normalizador(const base::Json& j) {
    if (j.is_null()) return nullptr;
    if (!j.is_object()) return std::unexpected(std::string("normalizer: esperava um objeto"));
    const auto tipo = texto_do_campo(j, "type", "normalizer");
    if (!tipo) return std::unexpected(tipo.error());
    const std::string& t = *tipo;
    if (t == "Sequence") {
        const auto it = j.find("normalizers");
        if (it == j.end() || !it->is_array())
            return std::unexpected(std::string("normalizer Sequence: falta a lista normalizers"));
        auto s = std::make_unique<Sequencia>();
        for (const auto& parte : *it) {
            // Members are read by this same function, so sequences may nest; the first bad member
            // fails the whole load.
            auto p = ler_normalizador(parte);
            if (!p) return std::unexpected(p.error());
            // A member that reads as nothing, such as a Precompiled without a map, is dropped
            // here, which keeps Sequencia free of null parts.
            if (*p) s->partes.push_back(std::move(*p));
        }
        return s;
    }
    if (t == "Precompiled") {
        const auto it = j.find("precompiled_charsmap");
        if (it == j.end() || it->is_null()) return nullptr;  // no map: the text stays as it is
        if (!it->is_string()) return std::unexpected(std::string("normalizer Precompiled: precompiled_charsmap não é texto"));
        auto bytes = base::base64_decodificar(it->get<std::string>());
        if (!bytes) return std::unexpected("normalizer Precompiled: " + bytes.error());
        auto mapa = MapaCaracteres::ler(*bytes);
        if (!mapa) return std::unexpected("normalizer Precompiled: " + mapa.error());
        return std::make_unique<Precompilado>(std::move(*mapa));
    }
    if (t == "NFC" || t == "NFD" || t == "NFKC" || t == "NFKD") {
        UErrorCode e = U_ZERO_ERROR;
        const icu::Normalizer2* n = t == "NFC"    ? icu::Normalizer2::getNFCInstance(e)
                                    : t == "NFD"  ? icu::Normalizer2::getNFDInstance(e)
                                    : t == "NFKC" ? icu::Normalizer2::getNFKCInstance(e)
                                                  : icu::Normalizer2::getNFKDInstance(e);
        if (U_FAILURE(e) || n == nullptr) return std::unexpected("normalizer " + t + ": indisponível");
        return std::make_unique<FormaUnicode>(n);
    }
    if (t == "Lowercase") return std::make_unique<Minusculas>();
    if (t == "StripAccents") return std::make_unique<SemAcentos>();
    if (t == "Strip") {
        auto s = std::make_unique<Aparar>();
        s->esquerda = booleano_de(j, "strip_left", false);
        s->direita = booleano_de(j, "strip_right", false);
        return s;
    }
    if (t == "Prepend") {
        auto p = texto_do_campo(j, "prepend", "normalizer Prepend");
        if (!p) return std::unexpected(p.error());
        auto r = std::make_unique<Prefixo>();
        r->prefixo = *p;
        return r;
    }
    if (t == "Replace") {
        const auto padrao = j.find("pattern");
        // Extracted first but `padrao` is only dereferenced after its own check below, so an entry
        // lacking both members reports the missing content.
        auto conteudo = texto_do_campo(j, "content", "normalizer Replace");
        if (!conteudo) return std::unexpected(conteudo.error());
        if (padrao == j.end() || !padrao->is_object()) return std::unexpected(std::string("normalizer Replace: falta pattern"));
        // A literal String pattern wins when both forms are present, and an entry of the wrong
        // type falls through to the Regex test.
        if (const auto s = padrao->find("String"); s != padrao->end() && s->is_string()) {
            auto r = std::make_unique<TrocarTexto>();
            r->de = s->get<std::string>();
            r->para = *conteudo;
            return r;
        }
        if (const auto x = padrao->find("Regex"); x != padrao->end() && x->is_string()) {
            UErrorCode e = U_ZERO_ERROR;
            UParseError pe;
            // The pattern is compiled once at load, so a bad expression is a load error and not a
            // failure while encoding. It is read with ICU's regular expression syntax and no
            // flags.
            std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(de_utf8(x->get<std::string>()), 0, pe, e));
            if (U_FAILURE(e)) return std::unexpected("normalizer Replace: expressão inválida " + x->get<std::string>());
            return std::make_unique<TrocarExpressao>(std::move(p), *conteudo);
        }
        return std::unexpected(std::string("normalizer Replace: pattern sem String nem Regex"));
    }
    return std::unexpected("normalizer desconhecido: " + t);
}

}  // namespace qel::classificador::detail
