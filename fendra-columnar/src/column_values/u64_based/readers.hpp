#pragma once
// The three u64 codec readers. Each opener takes the payload after the code byte, checks every length, width and
// count against the bytes it has (invalid data on a mismatch), so a read of any row below num_rows stays in bounds.
//
// Bitpacked payload:        ColumnStats, then num_rows values (v - min) / gcd in width compute_num_bits(amplitude).
// Linear payload:           ColumnStats, Line (2 VInts), width u8, num_rows residuals v - line.eval(r).
// BlockwiseLinear payload:  ColumnStats, one bit stream of the residuals of every 512-row block (block k at byte
//                           64 * sum of earlier widths), block table (per block: Line, width u8), table length u32 LE.
#include <cstdint>
#include <memory>
#include <vector>

#include "fendra-bitpacker/src/bitpacker.hpp"
#include "fendra-columnar/src/column_values/stats.hpp"
#include "fendra-columnar/src/column_values/u64_based/line.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra::columnar {

using bitpacker::BitUnpacker;

constexpr std::uint32_t kLinearBlockRows = 512;

class BitpackedReader {
public:
    [[nodiscard]] static IoResult<BitpackedReader> open(SharedBytes payload);
    [[nodiscard]] std::uint64_t get(std::uint32_t row) const noexcept {
        return m_stats.min_value + m_stats.gcd * m_bits.get(row, m_data.as_span());
    }
    [[nodiscard]] const ColumnStats& stats() const noexcept { return m_stats; }
    // Replaces positions with the rows of [start, end) whose value lies in [lo, hi] (on packed values, no decoding).
    void rows_in_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start, std::uint32_t end,
                       std::vector<std::uint32_t>& positions) const;
    [[nodiscard]] const BitUnpacker& bits() const noexcept { return m_bits; }
    [[nodiscard]] const SharedBytes& data() const noexcept { return m_data; }

private:
    SharedBytes m_data;
    ColumnStats m_stats;
    BitUnpacker m_bits{0};
};

class LinearReader {
public:
    [[nodiscard]] static IoResult<LinearReader> open(SharedBytes payload);
    [[nodiscard]] std::uint64_t get(std::uint32_t row) const noexcept {
        return m_line.eval(row) + m_bits.get(row, m_data.as_span());
    }
    [[nodiscard]] const ColumnStats& stats() const noexcept { return m_stats; }
    [[nodiscard]] const Line& line() const noexcept { return m_line; }
    [[nodiscard]] const BitUnpacker& bits() const noexcept { return m_bits; }
    // Appends the rows of [start, min(end, num_rows)) whose value lies in [lo, hi].
    void rows_in_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start, std::uint32_t end,
                       std::vector<std::uint32_t>& positions) const;

private:
    SharedBytes m_data;
    ColumnStats m_stats;
    Line m_line;
    BitUnpacker m_bits{0};
};

struct BlockwiseLinearBlock {
    Line line;
    BitUnpacker bits{0};
    std::uint64_t data_start = 0;
};

class BlockwiseLinearReader {
public:
    [[nodiscard]] static IoResult<BlockwiseLinearReader> open(SharedBytes payload);
    [[nodiscard]] std::uint64_t get(std::uint32_t row) const noexcept {
        const std::uint32_t k = row / kLinearBlockRows;
        const std::uint32_t i = row % kLinearBlockRows;
        FENDRA_CHECK(k < m_blocks->size(), "index out of bounds: block past the block table");
        const BlockwiseLinearBlock& b = (*m_blocks)[k];
        const auto data = m_data.as_span().subspan(b.data_start);
        return (b.line.eval(i) + b.bits.get(i, data)) * m_stats.gcd + m_stats.min_value;
    }
    [[nodiscard]] const ColumnStats& stats() const noexcept { return m_stats; }
    void rows_in_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start, std::uint32_t end,
                       std::vector<std::uint32_t>& positions) const;

private:
    std::shared_ptr<const std::vector<BlockwiseLinearBlock>> m_blocks;
    SharedBytes m_data;
    ColumnStats m_stats;
};

}  // namespace fendra::columnar
