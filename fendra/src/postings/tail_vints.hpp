#pragma once
// The VInts of a postings tail (the documents of the last, partial block, then their frequencies): each value in
// 7-bit groups, low group first, the last byte of a value marked by its high bit, at most 5 bytes a value. Opening
// a list checks them and decoding reads them; both run once per list and segment for every query term, and a
// branch on each byte's high bit mispredicts on every other value of a mixed list, so neither branches on it.
#include <bit>
#include <cstdint>
#include <cstring>

#include "fendra-common/src/vint.hpp"

namespace fendra::tail_vints {

// Steps p over n VInts; false when the bytes end first or a value is longer than 5 bytes (p is then left
// anywhere). Eight bytes at a time, the value ends counted, with the bytes since the last end carried between
// words; the last few bytes one by one.
// The number of bytes of a word with their high bit set (the build targets processors without a popcount
// instruction, where std::popcount is a library call): each byte's bit summed into the top byte.
constexpr std::uint32_t count_high_bits(std::uint64_t high) noexcept {
    return static_cast<std::uint32_t>(((high >> 7) * 0x0101010101010101ull) >> 56);
}

inline bool skip(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t n) noexcept {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::size_t run = 0;  // bytes of the value under way before p
    while (n > 0 && end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        std::uint64_t stops = w & kHigh;
        std::size_t len = 8;  // bytes of this word inside the n values
        if (count_high_bits(stops) >= n) {
            std::uint64_t s = stops;
            for (std::uint32_t i = 1; i < n; ++i) s &= s - 1;
            len = static_cast<std::size_t>(std::countr_zero(s)) / 8 + 1;
            if (len < 8) stops &= (std::uint64_t{1} << (8 * len)) - 1;
        }
        const std::uint64_t inside = len == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * len)) - 1;
        const std::uint64_t cont = ~w & kHigh & inside;
        // Five bytes in a row that end no value: one inside the word, or the carried run and the word's first.
        if (cont & (cont >> 8) & (cont >> 16) & (cont >> 24) & (cont >> 32)) return false;
        const std::size_t lead = stops ? static_cast<std::size_t>(std::countr_zero(stops)) / 8 : len;
        if (run + lead >= kVIntU32MaxLen) return false;
        run = stops ? len - 1 - static_cast<std::size_t>(63 - std::countl_zero(stops)) / 8 : run + len;
        n -= count_high_bits(stops);
        p += len;
    }
    for (; n > 0; --n) {
        std::size_t len = run;
        run = 0;
        for (;;) {
            if (p >= end || len == kVIntU32MaxLen) return false;
            ++len;
            if (*p++ & 0x80) break;
        }
    }
    return true;
}

// Reads n VInts that skip accepted into out[0, n): each added to the running sum from `prev` when Delta (the
// documents), else as it is (the frequencies). Gives the position after them. The selects compile to conditional
// moves: one short dependency chain per byte and no branch on the bytes.
template <bool Delta>
inline const std::uint8_t* decode(const std::uint8_t* p, std::uint32_t n, std::uint32_t prev,
                                  std::uint32_t* out) noexcept {
    std::uint32_t acc = 0, shift = 0, k = 0, base = prev;
    while (k < n) {
        const std::uint32_t b = *p++;
        acc |= (b & 0x7Fu) << shift;
        const bool stop = (b & 0x80u) != 0;
        out[k] = Delta ? base + acc : acc;
        if constexpr (Delta) base = stop ? base + acc : base;
        k += stop ? 1u : 0u;
        acc = stop ? 0u : acc;
        shift = stop ? 0u : shift + 7u;
    }
    return p;
}

}  // namespace fendra::tail_vints
