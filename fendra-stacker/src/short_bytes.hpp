#pragma once
// Copy and compare for the short byte strings of the indexing path (a term key is a 5-byte header plus a word, a
// VInt is at most 5 bytes). For a length known only at run time the compiler calls the C library, and that call
// cost more than the bytes it moved; up to 32 bytes these use at most four overlapping fixed-size loads, which the
// compiler turns into plain moves. Only bytes inside [0, n) of either side are ever read or written.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fendra::stacker {

inline void copy_short(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) noexcept {
    if (n > 32) {
        std::memcpy(dst, src, n);
    } else if (n >= 16) {
        std::uint64_t w[4];
        std::memcpy(&w[0], src, 8);
        std::memcpy(&w[1], src + 8, 8);
        std::memcpy(&w[2], src + n - 16, 8);
        std::memcpy(&w[3], src + n - 8, 8);
        std::memcpy(dst, &w[0], 8);
        std::memcpy(dst + 8, &w[1], 8);
        std::memcpy(dst + n - 16, &w[2], 8);
        std::memcpy(dst + n - 8, &w[3], 8);
    } else if (n >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else if (n > 0) {
        // 1 to 3 bytes: the first, the middle and the last cover them all.
        const std::uint8_t first = src[0], middle = src[n / 2], last = src[n - 1];
        dst[0] = first;
        dst[n / 2] = middle;
        dst[n - 1] = last;
    }
}

// Whether a[0, n) and b[0, n) hold the same bytes.
[[nodiscard]] inline bool equal_short(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) noexcept {
    auto load8 = [](const std::uint8_t* p) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    auto load4 = [](const std::uint8_t* p) {
        std::uint32_t w;
        std::memcpy(&w, p, 4);
        return w;
    };
    if (n > 32) return std::memcmp(a, b, n) == 0;
    if (n >= 16) {
        return ((load8(a) ^ load8(b)) | (load8(a + 8) ^ load8(b + 8)) | (load8(a + n - 16) ^ load8(b + n - 16)) |
                (load8(a + n - 8) ^ load8(b + n - 8))) == 0;
    }
    if (n >= 8) return ((load8(a) ^ load8(b)) | (load8(a + n - 8) ^ load8(b + n - 8))) == 0;
    if (n >= 4) return ((load4(a) ^ load4(b)) | (load4(a + n - 4) ^ load4(b + n - 4))) == 0;
    if (n == 0) return true;
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
}

}  // namespace fendra::stacker
