#pragma once
// A strict base64 decoder: the standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/"), padding with "=" required
// in its canonical form (the text is a whole number of 4-symbol groups, "==" or "=" only at the end of the last
// one), and the unused low bits of the last symbol required to be zero, so every byte string has exactly one text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace fendra {

struct Base64DecodeError {
    enum class Kind : std::uint8_t { InvalidByte, InvalidLength, InvalidLastSymbol, InvalidPadding };
    Kind kind;
    std::size_t offset = 0;  // InvalidByte, InvalidLastSymbol: where the symbol is
    std::uint8_t byte = 0;   // InvalidByte, InvalidLastSymbol: the symbol itself

    // "InvalidByte(1, 45)", "InvalidLength", "InvalidLastSymbol(2, 108)", "InvalidPadding".
    [[nodiscard]] std::string debug() const;
    friend bool operator==(const Base64DecodeError&, const Base64DecodeError&) = default;
};

[[nodiscard]] std::expected<std::vector<std::uint8_t>, Base64DecodeError> decode_base64(std::string_view text);

}  // namespace fendra
