// SSE2 form of the 128-value block codec: one register holds a row of the four lanes, so every step works on four
// values at once. SSE2 is part of x86-64, so this form needs no run-time check.
#include <emmintrin.h>

#include <array>
#include <utility>

#include "fendra-bitpacker/src/block_codec.hpp"

namespace fendra::bitpacker::detail {
namespace {

constexpr std::uint32_t mask_of(unsigned w) noexcept { return w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1; }

template <unsigned W>
void pack(const std::uint32_t* values, std::uint8_t* out) noexcept {
    if constexpr (W > 0) {
        const __m128i mask = _mm_set1_epi32(static_cast<int>(mask_of(W)));
        auto* words = reinterpret_cast<__m128i*>(out);
        __m128i acc = _mm_setzero_si128();
#pragma GCC unroll 32
        for (unsigned row = 0; row < 32; ++row) {
            const __m128i v =
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 4 * row)), mask);
            const unsigned bit = row * W;
            const unsigned s = bit % 32;
            acc = _mm_or_si128(acc, _mm_sll_epi32(v, _mm_cvtsi32_si128(static_cast<int>(s))));
            if (s + W >= 32) {
                _mm_storeu_si128(words + bit / 32, acc);
                acc = s + W > 32 ? _mm_srl_epi32(v, _mm_cvtsi32_si128(static_cast<int>(32 - s))) : _mm_setzero_si128();
            }
        }
    }
}

template <unsigned W, Delta D>
void unpack(const std::uint8_t* in, std::uint32_t base, std::uint32_t* out) noexcept {
    const __m128i mask = _mm_set1_epi32(static_cast<int>(mask_of(W)));
    const __m128i one = _mm_set1_epi32(1);
    __m128i prev = _mm_set1_epi32(static_cast<int>(base));
    const auto* words = reinterpret_cast<const __m128i*>(in);
#pragma GCC unroll 32
    for (unsigned row = 0; row < 32; ++row) {
        __m128i x = _mm_setzero_si128();
        if constexpr (W > 0) {
            const unsigned bit = row * W;
            const unsigned k = bit / 32;
            const unsigned s = bit % 32;
            x = _mm_srl_epi32(_mm_loadu_si128(words + k), _mm_cvtsi32_si128(static_cast<int>(s)));
            if (s + W > 32) {
                x = _mm_or_si128(x, _mm_sll_epi32(_mm_loadu_si128(words + k + 1),
                                                  _mm_cvtsi32_si128(static_cast<int>(32 - s))));
            }
            if constexpr (W < 32) x = _mm_and_si128(x, mask);
        }
        if constexpr (D != Delta::None) {
            if constexpr (D == Delta::StrictlySorted) x = _mm_add_epi32(x, one);
            x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
            // The carry into the next row is prev plus this row's own total: one add on the chain from row to
            // row, the shuffle stays off it (adding prev first and broadcasting the sum put both on it).
            const __m128i total = _mm_shuffle_epi32(x, 0xFF);
            x = _mm_add_epi32(x, prev);
            prev = _mm_add_epi32(prev, total);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * row), x);
    }
}

using PackFn = void (*)(const std::uint32_t*, std::uint8_t*) noexcept;
using UnpackFn = void (*)(const std::uint8_t*, std::uint32_t, std::uint32_t*) noexcept;

template <std::size_t... W>
constexpr std::array<PackFn, sizeof...(W)> pack_table(std::index_sequence<W...>) {
    return {&pack<W>...};
}
template <Delta D, std::size_t... W>
constexpr std::array<UnpackFn, sizeof...(W)> unpack_table(std::index_sequence<W...>) {
    return {&unpack<W, D>...};
}

constexpr auto kPack = pack_table(std::make_index_sequence<33>());
constexpr std::array<std::array<UnpackFn, 33>, 3> kUnpack = {
    unpack_table<Delta::None>(std::make_index_sequence<33>()),
    unpack_table<Delta::Sorted>(std::make_index_sequence<33>()),
    unpack_table<Delta::StrictlySorted>(std::make_index_sequence<33>()),
};

}  // namespace

void pack_sse2(const std::uint32_t* values, unsigned num_bits, std::uint8_t* out) noexcept {
    kPack[num_bits](values, out);
}

void unpack_sse2(Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                 std::uint32_t* out) noexcept {
    kUnpack[static_cast<std::size_t>(delta)][num_bits](in, base, out);
}

}  // namespace fendra::bitpacker::detail
