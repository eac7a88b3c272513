#pragma once
// Bytes written as hexadecimal pairs, blanks between them ignored ("82 80 E4"), for golden-bytes tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fendra::testing {

inline std::vector<std::uint8_t> unhex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

}  // namespace fendra::testing
