#include "fendra-bitpacker/src/bitpacker.hpp"

#include <algorithm>

#include "fendra-bitpacker/src/block32.hpp"
#include "fendra-bitpacker/src/cpu_features.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra::bitpacker {

// Writing, shift counts taken modulo 64 (a shift by 64 would be undefined in C++, so it is spelled out):
// 1. when the value crosses bit 64 of the mini buffer, the buffer's low part completes a word to emit and the
//    value's high part starts the next buffer;
// 2. otherwise the value joins the buffer; a buffer of exactly 64 bits is emitted and reset.
std::optional<std::uint64_t> BitPacker::push(std::uint64_t value, std::uint8_t num_bits) noexcept {
    State& s = m_state;
    if (s.written + num_bits > 64) {
        const std::uint64_t word = s.mini_buffer | (value << s.written);
        s.mini_buffer = value >> (64 - s.written);  // s.written > 0 here, so the shift is below 64
        s.written = s.written + num_bits - 64;
        return word;
    }
    s.mini_buffer |= value << s.written;  // s.written is 0..63 between calls
    s.written += num_bits;
    if (s.written == 64) {
        const std::uint64_t word = s.mini_buffer;
        s = {};
        return word;
    }
    return std::nullopt;
}

std::size_t BitPacker::pending_bytes(std::uint8_t (&bytes)[8]) const noexcept {
    const std::size_t n = (m_state.written + 7) / 8;
    store_le(m_state.mini_buffer, bytes);
    return n;
}

namespace {

constexpr bool width_accepted(std::uint8_t num_bits) noexcept { return num_bits <= 56 || num_bits == 64; }

constexpr std::uint64_t mask_of(std::uint8_t num_bits) noexcept {
    return num_bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << num_bits) - 1;
}

}  // namespace

BitUnpacker::BitUnpacker(std::uint8_t num_bits) : m_num_bits(num_bits), m_mask(mask_of(num_bits)) {
    FENDRA_CHECK(width_accepted(num_bits), "assertion failed: num_bits <= 7 * 8 || num_bits == 64");
}

std::optional<BitUnpacker> BitUnpacker::try_new(std::uint8_t num_bits) noexcept {
    if (!width_accepted(num_bits)) return std::nullopt;
    return BitUnpacker(num_bits);
}

std::uint64_t BitUnpacker::get_slow_path(std::uint64_t byte, unsigned shift,
                                         std::span<const std::uint8_t> data) const noexcept {
    if (byte >= data.size()) return 0;
    std::uint8_t word_bytes[8] = {};
    std::memcpy(word_bytes, data.data() + byte, data.size() - byte);
    std::uint64_t word;
    std::memcpy(&word, word_bytes, 8);
    return (word >> shift) & m_mask;
}

void BitUnpacker::get_batch_u32s(std::uint32_t start, std::span<const std::uint8_t> data,
                                 std::span<std::uint32_t> out) const {
    FENDRA_CHECK(m_num_bits <= 32, "assertion failed: num_bits <= 32");
    const std::size_t n = out.size();
    // The 32-value blocks read whole words, so the range must lie inside the packed data.
    if (packed_len(static_cast<std::uint64_t>(start) + n, m_num_bits) > data.size()) {
        fatal("Requested index is out of bounds.");
    }
    if (m_num_bits == 0) {
        std::fill(out.begin(), out.end(), 0u);
        return;
    }
    // Entrance ramp up to the next multiple of 8 (8, not 0, when start is one), so the highway starts on a whole
    // byte; then 32-value blocks; then the tail one by one.
    const std::uint64_t ramp = 8 - (start % 8);
    const std::uint64_t highway = start + ramp;
    if (highway + 32 > static_cast<std::uint64_t>(start) + n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint32_t>(get(start + static_cast<std::uint32_t>(i), data));
        return;
    }
    for (std::size_t i = 0; i < ramp; ++i) out[i] = static_cast<std::uint32_t>(get(start + static_cast<std::uint32_t>(i), data));
    const std::size_t blocks = (n - ramp) / 32;
    std::uint64_t offset = highway * m_num_bits / 8;
    const std::size_t block_bytes = block32_bytes(m_num_bits);
    for (std::size_t b = 0; b < blocks; ++b) {
        detail::block32_decode_scalar(data.data() + offset, m_num_bits, out.data() + ramp + 32 * b);
        offset += block_bytes;
    }
    for (std::size_t i = ramp + 32 * blocks; i < n; ++i) {
        out[i] = static_cast<std::uint32_t>(get(start + static_cast<std::uint32_t>(i), data));
    }
}

void BitUnpacker::get_ids_for_value_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start,
                                          std::uint32_t end, std::span<const std::uint8_t> data,
                                          std::vector<std::uint32_t>& positions) const {
    if (m_num_bits > 32) {
        positions.clear();
        for (std::uint32_t id = start; id < end; ++id) {
            const std::uint64_t v = get(id, data);
            if (lo <= v && v <= hi) positions.push_back(id);
        }
        return;
    }
    constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;
    if (lo > kU32Max) {
        positions.clear();
        return;
    }
    const auto lo32 = static_cast<std::uint32_t>(lo);
    const auto hi32 = static_cast<std::uint32_t>(std::min(hi, kU32Max));
    const std::size_t n = end > start ? end - start : 0;
    positions.assign(n, 0u);
    get_batch_u32s(start, data, positions);
    filter_ids_in_place(lo32, hi32, start, positions);
}

std::uint64_t extract_bits(std::span<const std::uint8_t> data, std::uint64_t bit_addr, std::uint8_t num_bits) {
    FENDRA_CHECK(num_bits <= 56, "assertion failed: num_bits <= 56");
    const std::uint64_t byte = bit_addr / 8;
    const unsigned shift = static_cast<unsigned>(bit_addr % 8);
    std::uint64_t word = 0;
    if (byte + 8 <= data.size()) {
        std::memcpy(&word, data.data() + byte, 8);
    } else if (byte < data.size()) {
        std::uint8_t word_bytes[8] = {};
        std::memcpy(word_bytes, data.data() + byte, data.size() - byte);
        std::memcpy(&word, word_bytes, 8);
    }
    return (word >> shift) & mask_of(num_bits);
}

namespace detail {

void filter_ids_in_place_scalar(std::uint32_t lo, std::uint32_t hi, std::uint32_t start,
                                std::vector<std::uint32_t>& positions) {
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const std::uint32_t v = positions[i];
        positions[cursor] = start + static_cast<std::uint32_t>(i);
        cursor += (lo <= v && v <= hi) ? 1 : 0;
    }
    positions.resize(cursor);
}

}  // namespace detail

void filter_ids_in_place(std::uint32_t lo, std::uint32_t hi, std::uint32_t start,
                         std::vector<std::uint32_t>& positions) {
    if (has_avx2()) {
        detail::filter_ids_in_place_avx2(lo, hi, start, positions);
    } else {
        detail::filter_ids_in_place_scalar(lo, hi, start, positions);
    }
}

}  // namespace fendra::bitpacker
