/*
 * Turns bytes into readable hex and back, and serializes a plain vector of values with a given
 * list of candidate codecs for tests to read back.
 */
#pragma once
// Helpers shared by the columnar tests: hex byte strings and writing values through the codec choice.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "fendra-columnar/src/column_values/u64_based/serialize.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar::testing {

inline std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) s += ' ';
        s += d[bytes[i] >> 4];
        s += d[bytes[i] & 15];
    }
    return s;
}

// Spaces between pairs are optional. A lone digit at the end is ignored, and std::stoul throws
// when a pair does not start with a hex digit.
inline std::vector<std::uint8_t> unhex(const std::string& s) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < s.size();) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

inline std::vector<std::uint8_t> write_values(const std::vector<std::uint64_t>& values,
                                              std::span<const CodecType> candidates) {
    std::vector<std::uint8_t> out;
    // The function returns the bytes themselves, so a failed write is reported by throwing, which
    // GoogleTest turns into a test failure.
    auto r = serialize_u64_column_values(pass_over(values), candidates, out);
    if (!r) throw std::runtime_error(r.error().display());
    return out;
}

}  // namespace fendra::columnar::testing
