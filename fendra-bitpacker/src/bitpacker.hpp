#pragma once
// Fixed-width packing of unsigned integers: BitPacker appends values of a chosen width to a byte sink; BitUnpacker
// reads the value at an index straight from a byte slice (usually memory-mapped) and filters a run of indexes by a
// value range.
//
// Layout: with width w, value i occupies bits i*w .. (i+1)*w - 1 of the byte string, bit b being bit (b mod 8) of
// byte b / 8 (least significant bit first); a value may straddle bytes. Width 0 stores nothing (every value reads
// 0). A run of writes and a flush takes exactly ceil(total bits / 8) bytes: no padding before or after, and the
// reader needs none (values in the last 7 bytes are read through a zero-padded copy).
//
// Bit addresses are 64-bit, so a packed area past 512 MiB (2^32 bits) reads correctly.
//
//   BitPacker packer;
//   for (v : values) packer.write(v, num_bits, bytes);   // std::vector<uint8_t> sink: cannot fail
//   packer.flush(bytes);
//   BitUnpacker unpacker(num_bits);
//   uint64_t v = unpacker.get(i, bytes);
#include "fendra-common/src/little_endian.hpp"

#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"

namespace fendra::bitpacker {

// The width used for values up to n: 64 minus the leading zero bits of n (0 for 0); results 57..63 become 64, so
// every width it yields is readable with one 8-byte load at any bit shift.
[[nodiscard]] constexpr std::uint8_t compute_num_bits(std::uint64_t n) noexcept {
    const unsigned bits = n == 0 ? 0u : 64u - static_cast<unsigned>(__builtin_clzll(n));
    return static_cast<std::uint8_t>(bits > 56 ? 64 : bits);
}

// Bytes that `num_values` values of width `num_bits` occupy once flushed.
[[nodiscard]] constexpr std::uint64_t packed_len(std::uint64_t num_values, std::uint8_t num_bits) noexcept {
    return (num_values * num_bits + 7) / 8;
}

// A sink that can fail: `IoResult<void> write_all(std::span<const std::uint8_t>)`.
template <typename S>
concept ByteSink = requires(S& s, std::span<const std::uint8_t> bytes) {
    { s.write_all(bytes) } -> std::same_as<IoResult<void>>;
};

class BitPacker {
public:
    // Appends `value` at width `num_bits` (0..64). The value must be below 2^num_bits: it is not masked (size the
    // width with compute_num_bits from the largest value).
    template <class Alloc>
    void write(std::uint64_t value, std::uint8_t num_bits, std::vector<std::uint8_t, Alloc>& out) {
        if (const auto word = push(value, num_bits)) append_word(*word, out);
    }
    // The same on a sink that can fail; on failure the packer keeps its pending bits unchanged.
    template <ByteSink S>
    [[nodiscard]] IoResult<void> write(std::uint64_t value, std::uint8_t num_bits, S& sink) {
        const State saved = m_state;
        if (const auto word = push(value, num_bits)) {
            std::uint8_t bytes[8];
            store_le(*word, bytes);
            if (auto r = sink.write_all(std::span<const std::uint8_t>(bytes, 8)); !r) {
                m_state = saved;
                return r;
            }
        }
        return {};
    }

    // Emits the pending bits as ceil(pending / 8) bytes and resets the packer.
    template <class Alloc>
    void flush(std::vector<std::uint8_t, Alloc>& out) {
        std::uint8_t bytes[8];
        const std::size_t n = pending_bytes(bytes);
        out.insert(out.end(), bytes, bytes + n);
        m_state = {};
    }
    template <ByteSink S>
    [[nodiscard]] IoResult<void> flush(S& sink) {
        std::uint8_t bytes[8];
        const std::size_t n = pending_bytes(bytes);
        if (n > 0) {
            if (auto r = sink.write_all(std::span<const std::uint8_t>(bytes, n)); !r) return r;
        }
        m_state = {};
        return {};
    }

    [[nodiscard]] unsigned pending_bits() const noexcept { return m_state.written; }

private:
    struct State {
        std::uint64_t mini_buffer = 0;
        unsigned written = 0;  // 0..63 between calls
    };

    // Adds the value; returns the 64-bit word to emit when one is complete.
    std::optional<std::uint64_t> push(std::uint64_t value, std::uint8_t num_bits) noexcept;
    std::size_t pending_bytes(std::uint8_t (&bytes)[8]) const noexcept;
    static void store_le(std::uint64_t word, std::uint8_t* out) noexcept {
        for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
    template <class Alloc>
    static void append_word(std::uint64_t word, std::vector<std::uint8_t, Alloc>& out) {
        std::uint8_t bytes[8];
        store_le(word, bytes);
        out.insert(out.end(), bytes, bytes + 8);
    }

    State m_state;
};

class BitUnpacker {
public:
    // Accepted widths: 0..56 and 64; any other stops with
    // "assertion failed: num_bits <= 7 * 8 || num_bits == 64" (widths come from compute_num_bits).
    explicit BitUnpacker(std::uint8_t num_bits);
    // For widths read from a file: none when the width is outside the accepted set.
    [[nodiscard]] static std::optional<BitUnpacker> try_new(std::uint8_t num_bits) noexcept;

    [[nodiscard]] std::uint8_t num_bits() const noexcept { return m_num_bits; }
    [[nodiscard]] std::uint64_t mask() const noexcept { return m_mask; }

    // The value at `idx`: one unaligned 8-byte load, a shift and a mask; the last 7 bytes go through the slow path.
    // An index whose bits lie past `data` reads 0 (never out of bounds); readers check the data length against
    // their value count when they open a column (packed_len).
    [[nodiscard]] std::uint64_t get(std::uint32_t idx, std::span<const std::uint8_t> data) const noexcept {
        const std::uint64_t addr = static_cast<std::uint64_t>(idx) * m_num_bits;
        const std::uint64_t byte = addr >> 3;
        if (byte + 8 <= data.size()) [[likely]] {
            std::uint64_t word;
            std::memcpy(&word, data.data() + byte, 8);
            return (word >> (addr & 7)) & m_mask;
        }
        if (m_num_bits == 0) return 0;
        return get_slow_path(byte, static_cast<unsigned>(addr & 7), data);
    }

    // Replaces `positions` with the ids in [start, end) whose values lie in [lo, hi], ascending. An id range past
    // the packed data stops with "Requested index is out of bounds.".
    void get_ids_for_value_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start, std::uint32_t end,
                                 std::span<const std::uint8_t> data, std::vector<std::uint32_t>& positions) const;

    // Decodes values start .. start + out.size() into `out` as u32 (widths up to 32), through 32-value blocks. A range
    // past the packed data stops with "Requested index is out of bounds.".
    void get_batch_u32s(std::uint32_t start, std::span<const std::uint8_t> data, std::span<std::uint32_t> out) const;

private:
    [[nodiscard]] std::uint64_t get_slow_path(std::uint64_t byte, unsigned shift,
                                              std::span<const std::uint8_t> data) const noexcept;

    std::uint8_t m_num_bits;
    std::uint64_t m_mask;
};

// The bits at `bit_addr` .. bit_addr + num_bits - 1 of `data` (same layout), zero past its end. Requires
// num_bits <= 56 ("assertion failed: num_bits <= 56").
[[nodiscard]] std::uint64_t extract_bits(std::span<const std::uint8_t> data, std::uint64_t bit_addr,
                                         std::uint8_t num_bits);

// Keeps, in place, the ids start + i of the values positions[i] within [lo, hi]; truncates to the kept count.
// Uses the 8-lane AVX2 form when the processor has it; both forms give the same result.
void filter_ids_in_place(std::uint32_t lo, std::uint32_t hi, std::uint32_t start,
                         std::vector<std::uint32_t>& positions);

namespace detail {
void filter_ids_in_place_scalar(std::uint32_t lo, std::uint32_t hi, std::uint32_t start,
                                std::vector<std::uint32_t>& positions);
// Available only where the processor has AVX2 (has_avx2()).
void filter_ids_in_place_avx2(std::uint32_t lo, std::uint32_t hi, std::uint32_t start,
                              std::vector<std::uint32_t>& positions);
}  // namespace detail

}  // namespace fendra::bitpacker
