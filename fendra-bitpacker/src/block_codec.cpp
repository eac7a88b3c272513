/*
 * Maps the per-mode calls for 128-value blocks onto one encoding path and one decoding path. Each
 * mode becomes a Delta and a base, the value taken to precede the first one. The helpers compress
 * and decompress test width and buffer length, then hand raw pointers to the unchecked functions
 * in detail. The block records neither mode, base nor width, so decoding needs the same three that
 * encoding used.
 */
#include "fendra-bitpacker/src/block_codec.hpp"

#include <string>

#include "fendra-bitpacker/src/cpu_features.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra::bitpacker {
namespace {

// As a base it makes the first strictly sorted delta the value itself: 7 - 0xFFFFFFFF - 1 wraps to
// 7, and 0 gives 0.
constexpr std::uint32_t kNoInitial = 0xFFFFFFFFu;  // v_{-1} = -1 modulo 2^32

// Zero is handled apart because __builtin_clz(0) is undefined; 5 has 29 leading zeros, so it needs
// 3 bits.
std::uint8_t bits_of(std::uint32_t x) noexcept {
    return static_cast<std::uint8_t>(x == 0 ? 0 : 32 - __builtin_clz(x));
}

// ORs the stored values together: the highest set bit of the result is that of the largest one, so
// no maximum is tracked. Sorted values 12, 15 after base 10 give deltas 2 and 3, whose OR is 3,
// hence 2 bits.
std::uint8_t delta_bits(BlockIn values, Delta delta, std::uint32_t base) noexcept {
    std::uint32_t acc = 0;
    std::uint32_t prev = base;
    const std::uint32_t step = delta == Delta::StrictlySorted ? 1 : 0;
    for (std::uint32_t v : values) {
        // A step down wraps and forces width 32: sorted 7 then 5 gives 0xFFFFFFFE. So do equal
        // neighbours in strictly sorted mode, which give 0xFFFFFFFF.
        acc |= delta == Delta::None ? v : v - prev - step;
        prev = v;
    }
    return bits_of(acc);
}

std::size_t compress(BlockIn values, Delta delta, std::uint32_t base, std::uint8_t num_bits,
                     std::span<std::uint8_t> out) {
    FENDRA_CHECK(num_bits <= 32, "assertion failed: num_bits <= 32");
    FENDRA_CHECK(out.size() >= block_bytes(num_bits), "assertion failed: output holds 16 * num_bits bytes");
    detail::block_encode(default_isa(), delta, values.data(), base, num_bits, out.data());
    return block_bytes(num_bits);
}

IoResult<std::size_t> decompress(std::span<const std::uint8_t> in, Delta delta, std::uint32_t base,
                                 std::uint8_t num_bits, BlockOut out) {
    if (num_bits > 32) {
        return std::unexpected(
            IoError::invalid_data("packed block: bit width " + std::to_string(num_bits) + " above 32"));
    }
    // Longer input is accepted, and the returned count lets a caller step to what follows. At
    // width 0 even an empty input passes.
    if (in.size() < block_bytes(num_bits)) return std::unexpected(IoError::fill_whole_buffer());
    detail::block_decode_fastest(delta, in.data(), base, num_bits, out.data());
    return block_bytes(num_bits);
}

}  // namespace

bool isa_supported(Isa isa) noexcept { return isa != Isa::Avx2 || has_avx2(); }

Isa default_isa() noexcept { return has_avx2() ? Isa::Avx2 : Isa::Sse2; }

std::uint8_t block_num_bits(BlockIn values) noexcept { return delta_bits(values, Delta::None, 0); }

std::uint8_t block_num_bits_sorted(BlockIn values, std::uint32_t initial) noexcept {
    return delta_bits(values, Delta::Sorted, initial);
}

// An explicit initial value of 0xFFFFFFFF gives the same result as having none.
std::uint8_t block_num_bits_strictly_sorted(BlockIn values, std::optional<std::uint32_t> initial) noexcept {
    return delta_bits(values, Delta::StrictlySorted, initial.value_or(kNoInitial));
}

std::size_t block_compress(BlockIn values, std::uint8_t num_bits, std::span<std::uint8_t> out) {
    return compress(values, Delta::None, 0, num_bits, out);
}

std::size_t block_compress_sorted(BlockIn values, std::uint32_t initial, std::uint8_t num_bits,
                                  std::span<std::uint8_t> out) {
    return compress(values, Delta::Sorted, initial, num_bits, out);
}

std::size_t block_compress_strictly_sorted(BlockIn values, std::optional<std::uint32_t> initial,
                                           std::uint8_t num_bits, std::span<std::uint8_t> out) {
    return compress(values, Delta::StrictlySorted, initial.value_or(kNoInitial), num_bits, out);
}

IoResult<std::size_t> block_decompress(std::span<const std::uint8_t> in, std::uint8_t num_bits, BlockOut out) {
    return decompress(in, Delta::None, 0, num_bits, out);
}

IoResult<std::size_t> block_decompress_sorted(std::span<const std::uint8_t> in, std::uint32_t initial,
                                              std::uint8_t num_bits, BlockOut out) {
    return decompress(in, Delta::Sorted, initial, num_bits, out);
}

IoResult<std::size_t> block_decompress_strictly_sorted(std::span<const std::uint8_t> in,
                                                       std::optional<std::uint32_t> initial, std::uint8_t num_bits,
                                                       BlockOut out) {
    return decompress(in, Delta::StrictlySorted, initial.value_or(kNoInitial), num_bits, out);
}

namespace detail {

void block_encode(Isa isa, Delta delta, const std::uint32_t* values, std::uint32_t base, unsigned num_bits,
                  std::uint8_t* out) noexcept {
    std::uint32_t deltas[kBlockLen];
    const std::uint32_t* stored = values;
    if (delta != Delta::None) {
        const std::uint32_t step = delta == Delta::StrictlySorted ? 1 : 0;
        std::uint32_t prev = base;
        for (std::size_t j = 0; j < kBlockLen; ++j) {
            // Differences come from the original values, not from earlier deltas: strictly sorted
            // 3, 4, 9 without an initial value become 3, 0, 4.
            deltas[j] = values[j] - prev - step;
            prev = values[j];
        }
        stored = deltas;
    }
    // The encoder is not on the read path; AVX2 machines use the SSE2 packer, which writes the same bytes.
    if (isa == Isa::Scalar) {
        pack_scalar(stored, num_bits, out);
    } else {
        pack_sse2(stored, num_bits, out);
    }
}

// Delta and base go to the kernel, as no pass here turns differences back into values. Avx2 may be
// passed only where isa_supported accepts it.
void block_decode(Isa isa, Delta delta, const std::uint8_t* in, std::uint32_t base, unsigned num_bits,
                  std::uint32_t* out) noexcept {
    switch (isa) {
        case Isa::Scalar: unpack_scalar(delta, in, base, num_bits, out); return;
        case Isa::Sse2: unpack_sse2(delta, in, base, num_bits, out); return;
        case Isa::Avx2: unpack_avx2(delta, in, base, num_bits, out); return;
    }
}

}  // namespace detail

}  // namespace fendra::bitpacker
