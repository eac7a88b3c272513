#pragma once
// 32-bit MurmurHash2 of a key, with the arena hash map's fixed seed. The hash is stored next to each entry's address
// in the table, so it must stay exactly this function: a resize reuses stored hashes and never re-reads keys.
#include "fendra-common/src/little_endian.hpp"

#include <cstdint>
#include <cstring>
#include <span>

namespace fendra::stacker {

constexpr std::uint32_t kMurmurSeed = 0xC13F64AFu;

[[nodiscard]] inline std::uint32_t murmurhash2(std::span<const std::uint8_t> key) noexcept {
    constexpr std::uint32_t m = 0x5BD1E995u;
    constexpr int r = 24;
    std::uint32_t h = kMurmurSeed ^ static_cast<std::uint32_t>(key.size());
    const std::uint8_t* p = key.data();
    std::size_t n = key.size();
    while (n >= 4) {
        std::uint32_t k;
        std::memcpy(&k, p, 4);  // little-endian words, as every stored format (little_endian.hpp)
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        p += 4;
        n -= 4;
    }
    switch (n) {
        case 3: h ^= static_cast<std::uint32_t>(p[2]) << 16; [[fallthrough]];
        case 2: h ^= static_cast<std::uint32_t>(p[1]) << 8; [[fallthrough]];
        case 1:
            h ^= static_cast<std::uint32_t>(p[0]);
            h *= m;
            break;
        default: break;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

}  // namespace fendra::stacker
