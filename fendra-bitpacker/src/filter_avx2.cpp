// The 8-lane AVX2 form of filter_ids_in_place. Compiled for AVX2 through target attributes only; called only after
// has_avx2() said yes.
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <vector>

#include "fendra-bitpacker/src/bitpacker.hpp"

namespace fendra::bitpacker::detail {
namespace {

// For each 8-bit lane mask, the numbers of its set lanes in ascending order (unused slots 0).
struct LaneTable {
    alignas(32) std::array<std::array<std::uint32_t, 8>, 256> lanes{};
    constexpr LaneTable() {
        for (unsigned m = 0; m < 256; ++m) {
            unsigned k = 0;
            for (unsigned lane = 0; lane < 8; ++lane) {
                if (m & (1u << lane)) lanes[m][k++] = lane;
            }
        }
    }
};

constexpr LaneTable kLaneTable;

}  // namespace

__attribute__((target("avx2"))) void filter_ids_in_place_avx2(std::uint32_t lo, std::uint32_t hi,
                                                              std::uint32_t start,
                                                              std::vector<std::uint32_t>& positions) {
    const std::size_t n = positions.size();
    std::uint32_t* p = positions.data();
    // Subtracting 2^31 from values and bounds lets the signed comparison order them as unsigned.
    const __m256i bias = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i lo_v = _mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(lo)), bias);
    const __m256i hi_v = _mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(hi)), bias);
    std::size_t cursor = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), bias);
        const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(lo_v, v), _mm256_cmpgt_epi32(v, hi_v));
        const unsigned mask = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(outside))) & 0xFFu;
        const __m256i lanes =
            _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneTable.lanes[mask].data()));
        const __m256i ids = _mm256_add_epi32(lanes, _mm256_set1_epi32(static_cast<int>(start + i)));
        // cursor <= i, so the 8 lanes written stay inside the values already loaded.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + cursor), ids);
        cursor += static_cast<std::size_t>(__builtin_popcount(mask));
    }
    for (; i < n; ++i) {
        const std::uint32_t v = p[i];
        p[cursor] = start + static_cast<std::uint32_t>(i);
        cursor += (lo <= v && v <= hi) ? 1 : 0;
    }
    positions.resize(cursor);
}

}  // namespace fendra::bitpacker::detail
