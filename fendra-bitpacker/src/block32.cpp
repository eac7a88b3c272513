#include "fendra-bitpacker/src/block32.hpp"

#include "fendra-common/src/little_endian.hpp"

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "fendra-bitpacker/src/bitpacker.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra::bitpacker {
namespace {

inline std::uint32_t load_word(const std::uint8_t* in, unsigned k) noexcept {
    std::uint32_t w;
    std::memcpy(&w, in + 4 * k, 4);
    return w;  // little-endian only: see little_endian.hpp
}

// Value i spans bits i*W .. i*W + W - 1: inside 32-bit word i*W/32 and, when it straddles, the next one; both lie
// inside the 4*W bytes, so no load leaves the block.
template <unsigned W>
void decode(const std::uint8_t* in, std::uint32_t* out) noexcept {
    if constexpr (W == 0) {
        std::memset(out, 0, kBlock32Len * 4);
    } else {
        constexpr std::uint32_t kMask = W == 32 ? 0xFFFFFFFFu : (1u << W) - 1;
#pragma GCC unroll 32
        for (unsigned i = 0; i < kBlock32Len; ++i) {
            const unsigned bit = i * W;
            const unsigned k = bit / 32;
            const unsigned s = bit % 32;
            std::uint32_t v = load_word(in, k) >> s;
            if (s + W > 32) v |= load_word(in, k + 1) << (32 - s);
            out[i] = v & kMask;
        }
    }
}

using DecodeFn = void (*)(const std::uint8_t*, std::uint32_t*) noexcept;

template <std::size_t... W>
constexpr std::array<DecodeFn, sizeof...(W)> make_table(std::index_sequence<W...>) {
    return {&decode<W>...};
}

constexpr auto kDecoders = make_table(std::make_index_sequence<33>());

}  // namespace

namespace detail {
void block32_decode_scalar(const std::uint8_t* in, std::uint8_t num_bits, std::uint32_t* out) noexcept {
    kDecoders[num_bits](in, out);
}
}  // namespace detail

IoResult<std::size_t> block32_decompress(std::span<const std::uint8_t> in, std::uint8_t num_bits,
                                         std::span<std::uint32_t, kBlock32Len> out) {
    if (num_bits > 32) {
        return std::unexpected(IoError::invalid_data("packed block: bit width " + std::to_string(num_bits) +
                                                     " above 32"));
    }
    if (in.size() < block32_bytes(num_bits)) return std::unexpected(IoError::fill_whole_buffer());
    detail::block32_decode_scalar(in.data(), num_bits, out.data());
    return block32_bytes(num_bits);
}

std::size_t block32_compress(std::span<const std::uint32_t, kBlock32Len> values, std::uint8_t num_bits,
                             std::span<std::uint8_t> out) {
    FENDRA_CHECK(num_bits <= 32, "assertion failed: num_bits <= 32");
    const std::size_t n = block32_bytes(num_bits);
    FENDRA_CHECK(out.size() >= n, "assertion failed: output holds 4 * num_bits bytes");
    // The same bytes BitPacker writes for 32 values: 32 * w bits is a whole number of bytes, so no flush padding.
    const std::uint64_t mask = num_bits == 32 ? 0xFFFFFFFFu : (1u << num_bits) - 1;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(n);
    BitPacker packer;
    for (std::uint32_t v : values) packer.write(v & mask, num_bits, bytes);
    packer.flush(bytes);
    if (n > 0) std::memcpy(out.data(), bytes.data(), n);
    return n;
}

}  // namespace fendra::bitpacker
