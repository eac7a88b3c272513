#pragma once
// The codec for blocks of 128 u32 values that postings and positions are stored with: plain values, sorted values
// (stored as differences from the previous value) and strictly sorted values (the difference minus 1).
//
// Block layout, width w (0..32), exactly 16 * w bytes, no header (the width is stored by the caller):
//   four interleaved 32-bit lanes; value j belongs to lane j % 4 at row j / 4 (rows 0..31). Each lane packs its 32
//   rows least-significant-bit first into w 32-bit words; row r occupies bits r*w .. r*w + w - 1 of its lane and
//   may straddle two words. Word k of lane l is the little-endian u32 at byte 16 * k + 4 * l.
//   So the block is w 16-byte rows of four lane words, which one SSE2 register loads at a time.
// Deltas: sorted d_j = v_j - v_{j-1} with v_{-1} = the initial value; strictly sorted d_j = v_j - v_{j-1} - 1 with
// v_{-1} = the initial value, or -1 (so d_0 = v_0) when there is none. Arithmetic is modulo 2^32, so any input
// round-trips in every mode (unsorted input just needs a wide width).
//
// The scalar, SSE2 and AVX2 forms write and read the same bytes; the fastest the processor has is chosen at run
// time (no build flag assumes it). The layout is frozen by the golden-bytes tests: indexes stay on users' disks.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fendra-common/src/io_error.hpp"

namespace fendra::bitpacker {

constexpr std::size_t kBlockLen = 128;
constexpr std::size_t kMaxBlockBytes = 16 * 32;

[[nodiscard]] constexpr std::size_t block_bytes(std::uint8_t num_bits) noexcept { return 16u * num_bits; }

using BlockIn = std::span<const std::uint32_t, kBlockLen>;
using BlockOut = std::span<std::uint32_t, kBlockLen>;

enum class Delta : std::uint8_t { None, Sorted, StrictlySorted };
enum class Isa : std::uint8_t { Scalar, Sse2, Avx2 };

[[nodiscard]] bool isa_supported(Isa isa) noexcept;
// The widest form the processor has: AVX2 when it has it, else SSE2. Decoding does not follow it blindly: each
// (delta mode, width) uses the form measured fastest on this processor (detail::fastest_isa).
[[nodiscard]] Isa default_isa() noexcept;

// Bit widths of the stored values (the largest delta's).
[[nodiscard]] std::uint8_t block_num_bits(BlockIn values) noexcept;
[[nodiscard]] std::uint8_t block_num_bits_sorted(BlockIn values, std::uint32_t initial) noexcept;
[[nodiscard]] std::uint8_t block_num_bits_strictly_sorted(BlockIn values, std::optional<std::uint32_t> initial) noexcept;

// Writes 16 * num_bits bytes (values masked to the width) and returns that count; `out` must hold them (a fault
// otherwise) and num_bits must be at most 32.
std::size_t block_compress(BlockIn values, std::uint8_t num_bits, std::span<std::uint8_t> out);
std::size_t block_compress_sorted(BlockIn values, std::uint32_t initial, std::uint8_t num_bits,
                                  std::span<std::uint8_t> out);
std::size_t block_compress_strictly_sorted(BlockIn values, std::optional<std::uint32_t> initial,
                                           std::uint8_t num_bits, std::span<std::uint8_t> out);

// Reads one block and returns the bytes consumed (16 * num_bits). A width above 32 (InvalidData) or an input
// shorter than the block (UnexpectedEof) is an error: widths and offsets come from files.
[[nodiscard]] IoResult<std::size_t> block_decompress(std::span<const std::uint8_t> in, std::uint8_t num_bits,
                                                     BlockOut out);
[[nodiscard]] IoResult<std::size_t> block_decompress_sorted(std::span<const std::uint8_t> in, std::uint32_t initial,
                                                            std::uint8_t num_bits, BlockOut out);
[[nodiscard]] IoResult<std::size_t> block_decompress_strictly_sorted(std::span<const std::uint8_t> in,
                                                                     std::optional<std::uint32_t> initial,
                                                                     std::uint8_t num_bits, BlockOut out);

namespace detail {
// One form explicitly (tests and benchmarks compare them). `base` is v_{-1}: the initial value, or 0xFFFFFFFF for a
// strictly sorted block without one. Unchecked: num_bits <= 32, 16 * num_bits bytes at `in` / `out`.
void block_encode(Isa isa, Delta delta, const std::uint32_t* values, std::uint32_t base, unsigned num_bits,
                  std::uint8_t* out) noexcept;
void block_decode(Isa isa, Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                  std::uint32_t* out) noexcept;

// The form that decodes (delta, num_bits) fastest here, measured once per process (form_choice.cpp); and the
// decode through it. Unchecked like block_decode: num_bits <= 32, 16 * num_bits bytes at `in`. Readers that
// checked their widths and lengths when they opened a file call this in their block loop.
[[nodiscard]] Isa fastest_isa(Delta delta, unsigned num_bits) noexcept;
void block_decode_fastest(Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                          std::uint32_t* out) noexcept;

// Per-form kernels (defined in block_codec_<form>.cpp).
void pack_scalar(const std::uint32_t* values, unsigned num_bits, std::uint8_t* out) noexcept;
void unpack_scalar(Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                   std::uint32_t* out) noexcept;
void pack_sse2(const std::uint32_t* values, unsigned num_bits, std::uint8_t* out) noexcept;
void unpack_sse2(Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                 std::uint32_t* out) noexcept;
void unpack_avx2(Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                 std::uint32_t* out) noexcept;
}  // namespace detail

}  // namespace fendra::bitpacker
