/*
 * Scans the bytes once from front to back, one UTF-8 sequence per step. The lead byte sets the
 * sequence length and the range of its second byte, and the first fault ends the scan with false.
 * Empty input is valid.
 */
#include "fendra/src/schema/utf8.hpp"

#include <cstdint>

namespace fendra {

bool utf8_is_valid(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint8_t lo = 0x80, hi = 0xBF;  // the bounds of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;  // overlong
            if (b == 0xED) hi = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;  // overlong
            if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            // Lead bytes 0x80 to 0xC1 and 0xF5 upwards end here; C0 and C1 could start only
            // overlong forms.
            return false;
        }
        // Must precede the reads below: E2 82 at the very end gives i + 3 > n and is refused
        // without reading past the buffer.
        if (i + len > n) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace fendra
