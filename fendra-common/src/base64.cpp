#include "fendra-common/src/base64.hpp"

#include <array>

namespace fendra {

namespace {

constexpr std::uint8_t kNotASymbol = 0xFF;

constexpr std::array<std::uint8_t, 256> kSymbolValues = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(kNotASymbol);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<std::uint8_t>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}();

std::unexpected<Base64DecodeError> fail(Base64DecodeError::Kind kind, std::size_t offset = 0, std::uint8_t byte = 0) {
    return std::unexpected(Base64DecodeError{kind, offset, byte});
}

}  // namespace

std::string Base64DecodeError::debug() const {
    switch (kind) {
        case Kind::InvalidByte: return "InvalidByte(" + std::to_string(offset) + ", " + std::to_string(byte) + ")";
        case Kind::InvalidLength: return "InvalidLength";
        case Kind::InvalidLastSymbol:
            return "InvalidLastSymbol(" + std::to_string(offset) + ", " + std::to_string(byte) + ")";
        case Kind::InvalidPadding: return "InvalidPadding";
    }
    return "InvalidPadding";
}

std::expected<std::vector<std::uint8_t>, Base64DecodeError> decode_base64(std::string_view text) {
    // Padding is what trails the last symbol; a "=" anywhere before is a byte outside the alphabet.
    std::size_t symbols = text.size();
    while (symbols > 0 && text[symbols - 1] == '=') --symbols;
    const std::size_t padding = text.size() - symbols;
    for (std::size_t i = 0; i < symbols; ++i) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        if (kSymbolValues[b] == kNotASymbol) return fail(Base64DecodeError::Kind::InvalidByte, i, b);
    }
    // One symbol past a whole group carries only 6 bits: no padding can make it a byte.
    if (symbols % 4 == 1) return fail(Base64DecodeError::Kind::InvalidLength);
    const std::size_t expected_padding = (4 - symbols % 4) % 4;
    if (padding != expected_padding) return fail(Base64DecodeError::Kind::InvalidPadding);

    std::vector<std::uint8_t> out;
    out.reserve(symbols / 4 * 3 + 2);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < symbols; ++i) {
        acc = acc << 6 | kSymbolValues[static_cast<std::uint8_t>(text[i])];
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    // 2 or 4 bits left over from the last symbol belong to no byte; a canonical text leaves them zero.
    if (acc != 0) {
        const auto last = static_cast<std::uint8_t>(text[symbols - 1]);
        return fail(Base64DecodeError::Kind::InvalidLastSymbol, symbols - 1, last);
    }
    return out;
}

}  // namespace fendra
