/*
 * Packs values back to back through a 64-bit accumulator and scans a packed stream for rows inside
 * a value range. Writing must end with flush, or the last partial word never reaches the output.
 */
#include "fendra-columnar/src/column_values/bit_stream.hpp"

namespace fendra::columnar {

void BitWriter::write(std::uint64_t value, std::uint8_t num_bits) {
    if (num_bits == 0) return;
    if (num_bits < 64) value &= (std::uint64_t{1} << num_bits) - 1;
    m_acc |= m_bits == 64 ? 0 : value << m_bits;
    const unsigned total = m_bits + num_bits;
    if (total >= 64) {
        for (int i = 0; i < 8; ++i) m_out.push_back(static_cast<std::uint8_t>(m_acc >> (8 * i)));
        // With 60 bits pending and a 10-bit value, 4 bits complete the word and value >> 4 leaves
        // 6 for the next. An empty accumulator gives used = 64, an undefined shift, hence the zero
        // case.
        const unsigned used = 64 - m_bits;  // bits of `value` that went into the full accumulator
        m_acc = used >= 64 ? 0 : value >> used;
        m_bits = static_cast<std::uint8_t>(total - 64);
    } else {
        m_bits = static_cast<std::uint8_t>(total);
    }
}

void BitWriter::flush() {
    const unsigned bytes = (m_bits + 7u) / 8u;
    for (unsigned i = 0; i < bytes; ++i) m_out.push_back(static_cast<std::uint8_t>(m_acc >> (8 * i)));
    m_acc = 0;
    m_bits = 0;
}

void BitReader::rows_in_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start, std::uint32_t end,
                              std::span<const std::uint8_t> data, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (start >= end || lo > hi) return;
    if (m_num_bits <= 32 && lo > m_mask) return;
    for (std::uint32_t row = start; row < end; ++row) {
        const std::uint64_t v = get(row, data);
        if (v >= lo && v <= hi) out.push_back(row);
    }
}

}  // namespace fendra::columnar
