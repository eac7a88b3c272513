#pragma once
// The statistics header that starts every u64 codec payload. Four engine VInts, in this order:
//   min_value                        u64
//   gcd                              u64, never 0 (1 when no value differs from the first)
//   (max_value - min_value) / gcd    the amplitude
//   num_rows                         u32 (a reader keeps the low 32 bits of the VInt)
// 4..40 bytes. max_value is rebuilt as min + gcd * amplitude (wrapping).
#include <cstdint>
#include <optional>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra::columnar {

struct ColumnStats {
    std::uint64_t gcd = 1;
    std::uint64_t min_value = 0;
    std::uint64_t max_value = 0;
    std::uint32_t num_rows = 0;

    [[nodiscard]] std::uint64_t amplitude() const noexcept { return (max_value - min_value) / gcd; }
    [[nodiscard]] std::uint64_t num_bytes() const noexcept;
    void serialize(std::vector<std::uint8_t>& out) const;
    // "Reach end of buffer while reading VInt" for a cut header, "GCD of 0 is forbidden" for a zero gcd.
    [[nodiscard]] static IoResult<ColumnStats> deserialize(ByteCursor& cursor);
    friend bool operator==(const ColumnStats&, const ColumnStats&) = default;
};

// Exact division by a fixed divisor through a precomputed multiplier (the results are those of plain division).
class ExactDivider {
public:
    explicit ExactDivider(std::uint64_t d) noexcept;
    [[nodiscard]] std::uint64_t divide(std::uint64_t n) const noexcept {
        if (m_pow2) return n >> m_shift;
        const auto q = static_cast<std::uint64_t>((static_cast<u128>(n) * m_magic) >> 64);
        const std::uint64_t t = ((n - q) >> 1) + q;
        return t >> m_shift;
    }

private:
    std::uint64_t m_magic = 0;
    std::uint8_t m_shift = 0;
    bool m_pow2 = true;
};

class ColumnStatsCollector {
public:
    void collect(std::uint64_t v) noexcept;
    [[nodiscard]] ColumnStats stats() const noexcept;

private:
    std::optional<std::uint64_t> m_min, m_max, m_first;
    std::uint32_t m_num_rows = 0;
    std::optional<std::uint64_t> m_gcd;
    ExactDivider m_divider{1};
};

}  // namespace fendra::columnar
