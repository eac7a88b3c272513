#pragma once
// The 32-value block decoder of the bit packer's layout: 32 values of width w (0..32) packed least-significant-bit
// first, one after the other, in exactly 4 * w bytes. BitUnpacker's batch reads go through it; the bytes are the
// ones BitPacker writes for 32 values.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fendra-common/src/io_error.hpp"

namespace fendra::bitpacker {

constexpr std::size_t kBlock32Len = 32;

[[nodiscard]] constexpr std::size_t block32_bytes(std::uint8_t num_bits) noexcept { return 4u * num_bits; }

// Checked: InvalidData when num_bits > 32, UnexpectedEof when `in` holds fewer than 4 * num_bits bytes.
// Returns the bytes consumed.
[[nodiscard]] IoResult<std::size_t> block32_decompress(std::span<const std::uint8_t> in, std::uint8_t num_bits,
                                                       std::span<std::uint32_t, kBlock32Len> out);
// Writes 32 values at width num_bits (values masked to the width) into 4 * num_bits bytes; returns that count.
std::size_t block32_compress(std::span<const std::uint32_t, kBlock32Len> values, std::uint8_t num_bits,
                             std::span<std::uint8_t> out);

namespace detail {
// Unchecked: the caller guarantees num_bits <= 32 and 4 * num_bits readable bytes at `in`.
void block32_decode_scalar(const std::uint8_t* in, std::uint8_t num_bits, std::uint32_t* out) noexcept;
}  // namespace detail

}  // namespace fendra::bitpacker
