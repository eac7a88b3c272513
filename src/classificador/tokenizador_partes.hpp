#pragma once
// The pieces of the tokenizer.json reader, shared by its files. Texts are UTF-8 throughout.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/texto.hpp"

namespace qel::classificador::detail {

// A normaliser: a whole text in, a whole text out.
class Normalizador {
public:
    virtual ~Normalizador() = default;
    [[nodiscard]] virtual std::string aplicar(std::string texto) const = 0;
};

// Reads a "normalizer" member (null gives nothing). Unknown types and malformed members are errors.
[[nodiscard]] std::expected<std::unique_ptr<Normalizador>, std::string> ler_normalizador(const base::Json& j);

// The white space that splits words: what the pattern \s holds in the JavaScript regular expressions the file's
// own tools use (tab, line feed, vertical tab, form feed, carriage return, space, U+00A0, U+1680, U+2000–U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000, U+FEFF).
[[nodiscard]] bool espaco_js(char32_t c);

// Code points of a UTF-8 text (the text helpers' reading: an ill-formed sequence becomes one U+FFFD).
[[nodiscard]] std::vector<char32_t> pontos_de_codigo(std::string_view texto);
using base::texto::anexar_utf8;

// The sentencepiece normalisation map: a double-array trie over UTF-8 bytes whose values point into a blob of
// NUL-terminated replacement texts. Layout of the decoded bytes:
//   trie_bytes  u32 LE  size of the trie that follows, a multiple of 4
//   trie        trie_bytes / 4 units, u32 LE each (double-array units: bit 8 has_leaf, bits 10.. offset with
//               bit 9 shifting it by 8 more, low bits and bit 31 the label; a leaf unit's low 31 bits are the value)
//   textos      the rest: replacement texts, each ended by a NUL byte
class MapaCaracteres {
public:
    [[nodiscard]] static std::expected<MapaCaracteres, std::string> ler(std::string_view bytes);
    // Longest-prefix replacement at every position; text without a match is copied a character at a time
    // (a malformed byte becomes U+FFFD).
    [[nodiscard]] std::string normalizar(std::string_view texto) const;

private:
    // Length and replacement of the longest entry that is a prefix of `texto`; length 0 when none.
    [[nodiscard]] std::pair<std::size_t, std::string_view> prefixo_mais_longo(std::string_view texto) const;
    std::vector<std::uint32_t> m_unidades;
    std::string m_textos;
};

}  // namespace qel::classificador::detail
