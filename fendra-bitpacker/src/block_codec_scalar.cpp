// Scalar form of the 128-value block codec: the reference the vector forms must match byte for byte.
#include <array>
#include <cstring>
#include <utility>

#include "fendra-bitpacker/src/block_codec.hpp"

namespace fendra::bitpacker::detail {
namespace {

// Width 32 has its own case because shifting a 32-bit 1 by 32 is undefined; width 5 gives 31.
constexpr std::uint32_t mask_of(unsigned w) noexcept { return w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1; }

// Packs each of the four lanes on its own: value 4 * row + lane takes W bits from bit row * W of
// its lane, whose words sit four apart in the output.
template <unsigned W>
void pack(const std::uint32_t* values, std::uint8_t* out) noexcept {
    std::uint32_t words[4 * 32] = {};
    if constexpr (W > 0) {
        for (unsigned lane = 0; lane < 4; ++lane) {
#pragma GCC unroll 32
            for (unsigned row = 0; row < 32; ++row) {
                const std::uint32_t v = values[4 * row + lane] & mask_of(W);
                const unsigned bit = row * W;
                const unsigned k = bit / 32;
                const unsigned s = bit % 32;
                words[4 * k + lane] |= v << s;
                // At W = 5, row 6 starts at bit 30: two bits stay in word 0 and v >> 2 puts the
                // other three in word 1. Row 31 ends exactly at bit 32 * W, so k + 1 stays below
                // W.
                if (s + W > 32) words[4 * (k + 1) + lane] |= v >> (32 - s);
            }
        }
    }
    if constexpr (W > 0) std::memcpy(out, words, 16 * W);  // little-endian machines only
}

template <unsigned W>
void unpack(Delta delta, const std::uint8_t* in, std::uint32_t base, std::uint32_t* out) noexcept {
    // Only the first 4 * W words are filled, and the loops below read no further.
    std::uint32_t words[4 * 32 + 4];
    if constexpr (W > 0) std::memcpy(words, in, 16 * W);
    for (unsigned lane = 0; lane < 4; ++lane) {
#pragma GCC unroll 32
        for (unsigned row = 0; row < 32; ++row) {
            std::uint32_t v = 0;
            if constexpr (W > 0) {
                const unsigned bit = row * W;
                const unsigned k = bit / 32;
                const unsigned s = bit % 32;
                v = words[4 * k + lane] >> s;
                if (s + W > 32) v |= words[4 * (k + 1) + lane] << (32 - s);
                v &= mask_of(W);
            }
            out[4 * row + lane] = v;
        }
    }
    if (delta == Delta::None) return;
    const std::uint32_t step = delta == Delta::StrictlySorted ? 1 : 0;
    // Runs in output order across the lanes, so all lanes must be unpacked first. Sums wrap modulo
    // 2^32; in Sorted mode base 10 with stored 0, 3, 3 gives 10, 13, 16.
    std::uint32_t prev = base;
    for (std::size_t j = 0; j < kBlockLen; ++j) {
        prev += out[j] + step;
        out[j] = prev;
    }
}

using PackFn = void (*)(const std::uint32_t*, std::uint8_t*) noexcept;
using UnpackFn = void (*)(Delta, const std::uint8_t*, std::uint32_t, std::uint32_t*) noexcept;

template <std::size_t... W>
constexpr std::array<PackFn, sizeof...(W)> pack_table(std::index_sequence<W...>) {
    return {&pack<W>...};
}
template <std::size_t... W>
constexpr std::array<UnpackFn, sizeof...(W)> unpack_table(std::index_sequence<W...>) {
    return {&unpack<W>...};
}

// One entry for each width from 0 to 32, indexed without a check, so num_bits must not exceed 32.
constexpr auto kPack = pack_table(std::make_index_sequence<33>());
constexpr auto kUnpack = unpack_table(std::make_index_sequence<33>());

}  // namespace

void pack_scalar(const std::uint32_t* values, unsigned num_bits, std::uint8_t* out) noexcept {
    kPack[num_bits](values, out);
}

void unpack_scalar(Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                   std::uint32_t* out) noexcept {
    kUnpack[num_bits](delta, in, base, out);
}

}  // namespace fendra::bitpacker::detail
