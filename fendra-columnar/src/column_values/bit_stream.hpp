#pragma once
// The packed row stream every u64 codec and the compact space share: values of one width b (0..56, or 64) appended
// least significant bit first; value i starts at bit i*b (a 64-bit quantity); bit k is bit k%8 of byte k/8. A full
// 64-bit accumulator is written as 8 little-endian bytes, the last partial one as ceil(bits/8) bytes; no padding.
// Widths 57..63 never occur, so any value is one unaligned 8-byte load and a shift of at most 7 bits.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fendra::columnar {

// 0 for 0; the significant bits of x below 2^56; 64 otherwise.
[[nodiscard]] constexpr std::uint8_t compute_num_bits(std::uint64_t x) noexcept {
    if (x == 0) return 0;
    if (x < (std::uint64_t{1} << 56)) return static_cast<std::uint8_t>(64 - __builtin_clzll(x));
    return 64;
}
[[nodiscard]] constexpr bool is_valid_num_bits(std::uint64_t b) noexcept { return b <= 56 || b == 64; }
// Bytes a stream of n values of width b takes.
[[nodiscard]] constexpr std::uint64_t packed_len(std::uint64_t n, std::uint8_t b) noexcept {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * b + 7) / 8);
}

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) noexcept : m_out(out) {}
    void write(std::uint64_t value, std::uint8_t num_bits);
    // Writes the partial accumulator; nothing for an empty one.
    void flush();

private:
    std::vector<std::uint8_t>& m_out;
    std::uint64_t m_acc = 0;
    std::uint8_t m_bits = 0;
};

class BitReader {
public:
    BitReader() noexcept = default;
    // num_bits must be a valid width (checked by the openers before).
    explicit BitReader(std::uint8_t num_bits) noexcept
        : m_num_bits(num_bits), m_mask(num_bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << num_bits) - 1) {}

    [[nodiscard]] std::uint8_t num_bits() const noexcept { return m_num_bits; }

    // Value `idx` of `data`; the caller keeps idx below the rows the data was checked to hold.
    [[nodiscard]] std::uint64_t get(std::uint64_t idx, std::span<const std::uint8_t> data) const noexcept {
        if (m_num_bits == 0) return 0;
        const std::uint64_t bit = idx * m_num_bits;
        const std::uint64_t byte = bit >> 3;
        std::uint64_t word = 0;
        if (byte + 8 <= data.size()) {
            __builtin_memcpy(&word, data.data() + byte, 8);
        } else if (byte < data.size()) {
            __builtin_memcpy(&word, data.data() + byte, data.size() - byte);
        }
        if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
        return (word >> (bit & 7)) & m_mask;
    }

    // Replaces `out` with the rows of [start, end) whose packed value lies in [lo, hi], ascending.
    void rows_in_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start, std::uint32_t end,
                       std::span<const std::uint8_t> data, std::vector<std::uint32_t>& out) const;

private:
    std::uint8_t m_num_bits = 0;
    std::uint64_t m_mask = 0;
};

}  // namespace fendra::columnar
