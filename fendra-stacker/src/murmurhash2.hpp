#pragma once
// 32-bit MurmurHash2 of a key, with the arena hash map's fixed seed. The hash is stored next to each entry's address
// in the table, so it must stay exactly this function: a resize reuses stored hashes and never re-reads keys.
#include "fendra-common/src/little_endian.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace fendra::stacker {

constexpr std::uint32_t kMurmurSeed = 0xC13F64AFu;
constexpr std::uint32_t kMurmurM = 0x5BD1E995u;

[[nodiscard]] constexpr std::uint32_t murmur_mix(std::uint32_t h, std::uint32_t k) noexcept {
    k *= kMurmurM;
    k ^= k >> 24;
    k *= kMurmurM;
    return (h * kMurmurM) ^ k;
}
[[nodiscard]] constexpr std::uint32_t murmur_finish(std::uint32_t h) noexcept {
    h ^= h >> 13;
    h *= kMurmurM;
    return h ^ (h >> 15);
}

[[nodiscard]] inline std::uint32_t murmurhash2(std::span<const std::uint8_t> key) noexcept {
    std::uint32_t h = kMurmurSeed ^ static_cast<std::uint32_t>(key.size());
    const std::uint8_t* p = key.data();
    std::size_t n = key.size();
    while (n >= 4) {
        std::uint32_t k;
        std::memcpy(&k, p, 4);  // little-endian words, as every stored format (little_endian.hpp)
        h = murmur_mix(h, k);
        p += 4;
        n -= 4;
    }
    switch (n) {
        case 3: h ^= static_cast<std::uint32_t>(p[2]) << 16; [[fallthrough]];
        case 2: h ^= static_cast<std::uint32_t>(p[1]) << 8; [[fallthrough]];
        case 1:
            h ^= static_cast<std::uint32_t>(p[0]);
            h *= kMurmurM;
            break;
        default: break;
    }
    return murmur_finish(h);
}

// The largest head and tail murmurhash2_joined takes.
constexpr std::size_t kJoinedHeadMax = 7;
constexpr std::size_t kJoinedTailMax = 16;

// murmurhash2 of the bytes head ++ tail without their being side by side in memory: head is head_len bytes (1 to
// kJoinedHeadMax), the low bytes of a little-endian word (the higher bytes are ignored), and tail is n bytes (at
// most kJoinedTailMax) read where they lie, with the same loads copy_short makes. A term is a fixed header plus a
// word that was just copied into the token: hashing the term as it is being assembled elsewhere would read words
// straddling those fresh stores, and such a read waits for the stores to reach the cache, behind every slower store
// before them. Only tail[0, n) is read.
[[nodiscard]] inline std::uint32_t murmurhash2_joined(std::uint64_t head, std::size_t head_len,
                                                      const std::uint8_t* tail, std::size_t n) noexcept {
    using U128 = unsigned __int128;
    // The tail as one little-endian number, zeros past its end.
    U128 t = 0;
    if (n >= 8) {
        std::uint64_t a, b;
        std::memcpy(&a, tail, 8);
        std::memcpy(&b, tail + n - 8, 8);
        t = a;
        if (n > 8) t |= static_cast<U128>(b >> (8 * (16 - n))) << 64;
    } else if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, tail, 4);
        std::memcpy(&b, tail + n - 4, 4);
        t = a | ((static_cast<std::uint64_t>(b) >> (8 * (8 - n))) << 32);
    } else if (n > 0) {
        t = static_cast<std::uint64_t>(tail[0]) | (static_cast<std::uint64_t>(tail[n / 2]) << (8 * (n / 2))) |
            (static_cast<std::uint64_t>(tail[n - 1]) << (8 * (n - 1)));
    }
    // head ++ tail as three words (at most 7 + 16 bytes), zeros past the end.
    const unsigned shift = static_cast<unsigned>(8 * head_len);
    head &= (std::uint64_t{1} << shift) - 1;
    const U128 high = t >> (64 - shift);
    const std::uint64_t words[3] = {head | static_cast<std::uint64_t>(t << shift), static_cast<std::uint64_t>(high),
                                    static_cast<std::uint64_t>(high >> 64)};
    const std::size_t len = head_len + n;
    std::uint32_t h = kMurmurSeed ^ static_cast<std::uint32_t>(len);
    const std::size_t full = len / 4;
    for (std::size_t i = 0; i < full; ++i) {
        h = murmur_mix(h, static_cast<std::uint32_t>(words[i / 2] >> (32 * (i % 2))));
    }
    if (len % 4 != 0) {
        // The trailing bytes, already a little-endian number with zeros above them.
        h ^= static_cast<std::uint32_t>(words[full / 2] >> (32 * (full % 2)));
        h *= kMurmurM;
    }
    return murmur_finish(h);
}

}  // namespace fendra::stacker
