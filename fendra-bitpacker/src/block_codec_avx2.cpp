// AVX2 form of the 128-value block decoder: two rows (eight consecutive values) per 256-bit register, with
// per-half shift counts, so unpacking and the delta prefix sum both take eight values a step. Compiled for AVX2
// through target attributes only and called only when the processor has it.
#include <immintrin.h>

#include <array>
#include <utility>

#include "fendra-bitpacker/src/block_codec.hpp"

namespace fendra::bitpacker::detail {
namespace {

constexpr std::uint32_t mask_of(unsigned w) noexcept { return w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1; }

template <unsigned W, Delta D>
__attribute__((target("avx2"))) void unpack(const std::uint8_t* in, std::uint32_t base, std::uint32_t* out) noexcept {
    const __m256i mask = _mm256_set1_epi32(static_cast<int>(mask_of(W)));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i last = _mm256_set1_epi32(7);
    __m256i prev = _mm256_set1_epi32(static_cast<int>(base));
    const auto* words = reinterpret_cast<const __m128i*>(in);
#pragma GCC unroll 16
    for (unsigned row = 0; row < 32; row += 2) {
        __m256i x = _mm256_setzero_si256();
        if constexpr (W > 0) {
            const unsigned bit0 = row * W, bit1 = (row + 1) * W;
            const unsigned k0 = bit0 / 32, s0 = bit0 % 32;
            const unsigned k1 = bit1 / 32, s1 = bit1 % 32;
            // Rows r and r + 1 start in the same word or in neighbouring words (W <= 32): one 256-bit load or
            // one broadcast brings both, instead of two loads and an insert.
            const __m256i w = k1 == k0 ? _mm256_broadcastsi128_si256(_mm_loadu_si128(words + k0))
                                       : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k0));
            const __m256i right = _mm256_setr_epi32(s0, s0, s0, s0, s1, s1, s1, s1);
            x = _mm256_srlv_epi32(w, right);
            const bool straddle0 = s0 + W > 32, straddle1 = s1 + W > 32;
            if (straddle0 || straddle1) {
                // A shift count of 32 yields zero, which drops the half that does not straddle. The next words
                // are loaded as a pair only when both lie inside the block (16 * W bytes).
                const int l0 = straddle0 ? static_cast<int>(32 - s0) : 32;
                const int l1 = straddle1 ? static_cast<int>(32 - s1) : 32;
                const __m256i left = _mm256_setr_epi32(l0, l0, l0, l0, l1, l1, l1, l1);
                __m256i next;
                if (k1 == k0) {
                    next = _mm256_broadcastsi128_si256(_mm_loadu_si128(words + k0 + 1));
                } else if (k1 + 1 < W) {
                    next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + k0 + 1));
                } else {
                    const __m128i n0 = straddle0 ? _mm_loadu_si128(words + k0 + 1) : _mm_setzero_si128();
                    const __m128i n1 = straddle1 ? _mm_loadu_si128(words + k1 + 1) : _mm_setzero_si128();
                    next = _mm256_inserti128_si256(_mm256_castsi128_si256(n0), n1, 1);
                }
                x = _mm256_or_si256(x, _mm256_sllv_epi32(next, left));
            }
            if constexpr (W < 32) x = _mm256_and_si256(x, mask);
        }
        if constexpr (D != Delta::None) {
            if constexpr (D == Delta::StrictlySorted) x = _mm256_add_epi32(x, one);
            x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));  // prefix sums within each half
            x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
            const __m256i low_total = _mm256_shuffle_epi32(x, 0xFF);
            x = _mm256_add_epi32(x, _mm256_permute2x128_si256(low_total, low_total, 0x08));  // carry into high half
            // As in the SSE2 form: only one add per step on the carry chain, the lane broadcast stays off it.
            const __m256i total = _mm256_permutevar8x32_epi32(x, last);
            x = _mm256_add_epi32(x, prev);
            prev = _mm256_add_epi32(prev, total);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * row), x);
    }
}

using UnpackFn = void (*)(const std::uint8_t*, std::uint32_t, std::uint32_t*) noexcept;

template <Delta D, std::size_t... W>
constexpr std::array<UnpackFn, sizeof...(W)> unpack_table(std::index_sequence<W...>) {
    return {&unpack<W, D>...};
}

constexpr std::array<std::array<UnpackFn, 33>, 3> kUnpack = {
    unpack_table<Delta::None>(std::make_index_sequence<33>()),
    unpack_table<Delta::Sorted>(std::make_index_sequence<33>()),
    unpack_table<Delta::StrictlySorted>(std::make_index_sequence<33>()),
};

}  // namespace

void unpack_avx2(Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                 std::uint32_t* out) noexcept {
    kUnpack[static_cast<std::size_t>(delta)][num_bits](in, base, out);
}

}  // namespace fendra::bitpacker::detail
