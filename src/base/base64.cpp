/*
 * Converts bytes to padded base64 text and back. Both directions work on groups of 24 bits, three
 * bytes against four symbols, and share one alphabet, from which the decoding table is derived.
 * Decoding is strict: it accepts only the form the encoder writes, without spaces or line breaks,
 * and returns an error text for anything else.
 */
#include "base/base64.hpp"

#include <array>
#include <cstdint>

namespace base {

namespace {

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The alphabet reversed at compile time: a byte gives its 6-bit value, or -1 when it is not a
// symbol. It has 256 entries so that any byte can index it.
constexpr std::array<std::int8_t, 256> kValores = [] {
    std::array<std::int8_t, 256> v{};
    v.fill(-1);
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlfabeto[i])] = static_cast<std::int8_t>(i);
    return v;
}();

}  // namespace

std::string base64_codificar(std::string_view bytes) {
    std::string out;
    // The exact final length, rounded up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu". The casts to uint8_t keep
        // a byte above 127 from spreading its sign over the other bits.
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                                std::uint8_t(bytes[i + 2]);
        out += kAlfabeto[(n >> 18) & 63];
        out += kAlfabeto[(n >> 12) & 63];
        out += kAlfabeto[(n >> 6) & 63];
        out += kAlfabeto[n & 63];
    }
    const std::size_t resto = bytes.size() - i;
    if (resto == 1) {
        // The missing bytes count as zero bits: "M" gives 19 and 16, so "TQ==".
        const std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += kAlfabeto[(n >> 18) & 63];
        out += kAlfabeto[(n >> 12) & 63];
        out += "==";
    } else if (resto == 2) {
        // Two bytes fill three symbols, the last with two zero bits: "Ma" gives "TWE=".
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
        out += kAlfabeto[(n >> 18) & 63];
        out += kAlfabeto[(n >> 12) & 63];
        out += kAlfabeto[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::expected<std::string, std::string> base64_decodificar(std::string_view texto) {
    if (texto.size() % 4 != 0) return std::unexpected("base64 inválido: tamanho não é múltiplo de 4");
    std::string out;
    out.reserve(texto.size() / 4 * 3);
    for (std::size_t i = 0; i < texto.size(); i += 4) {
        const bool ultimo = i + 4 == texto.size();
        int preenchimento = 0;
        std::uint32_t n = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = texto[i + j];
            if (c == '=') {
                // '=' only at the end of the last group, and only in its last one or two places.
                if (!ultimo || j < 2) return std::unexpected("base64 inválido: '=' fora do fim");
                ++preenchimento;
                // Padding still shifts, so the real bytes stay at bits 16 and 8 whatever the
                // group's length.
                n <<= 6;
                continue;
            }
            if (preenchimento) return std::unexpected("base64 inválido: símbolo depois de '='");
            const int v = kValores[static_cast<unsigned char>(c)];
            if (v < 0) return std::unexpected("base64 inválido: símbolo fora do alfabeto");
            n = (n << 6) | static_cast<std::uint32_t>(v);
        }
        // The bits that no output byte takes must be zero, so each byte string has one accepted
        // text. "TQ==" gives 0x4D0000 and passes; "TR==" gives 0x4D1000 and is refused.
        if (preenchimento == 2 && (n & 0xFFFF) != 0) return std::unexpected("base64 inválido: bits sobrando no fim");
        if (preenchimento == 1 && (n & 0xFF) != 0) return std::unexpected("base64 inválido: bits sobrando no fim");
        out += static_cast<char>((n >> 16) & 0xFF);
        if (preenchimento < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (preenchimento < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

}  // namespace base
