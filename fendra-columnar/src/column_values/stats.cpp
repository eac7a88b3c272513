/*
 * Gathers minimum, maximum, row count and greatest common divisor in one pass, and converts the
 * result to and from its VInt header. The gcd is taken over distances from the first value, so
 * each collected value is the minimum plus a multiple of it. A precomputed divider tests new
 * distances and is rebuilt whenever the gcd changes.
 */
#include "fendra-columnar/src/column_values/stats.hpp"

#include <algorithm>
#include <numeric>

#include "fendra-common/src/try.hpp"

namespace fendra::columnar {

std::uint64_t ColumnStats::num_bytes() const noexcept {
    return vint_len(min_value) + vint_len(gcd) + vint_len(amplitude()) + vint_len(num_rows);
}

void ColumnStats::serialize(std::vector<std::uint8_t>& out) const {
    vint_serialize_into_vec(min_value, out);
    vint_serialize_into_vec(gcd, out);
    vint_serialize_into_vec(amplitude(), out);
    vint_serialize_into_vec(num_rows, out);
}

IoResult<ColumnStats> ColumnStats::deserialize(ByteCursor& cursor) {
    ColumnStats s;
    s.min_value = TRY(vint_deserialize(cursor));
    s.gcd = TRY(vint_deserialize(cursor));
    if (s.gcd == 0) return std::unexpected(IoError::invalid_data("GCD of 0 is forbidden"));
    const std::uint64_t amplitude = TRY(vint_deserialize(cursor));
    s.max_value = s.min_value + s.gcd * amplitude;
    s.num_rows = static_cast<std::uint32_t>(TRY(vint_deserialize(cursor)));
    return s;
}

// Round-up method for unsigned division (Granlund–Montgomery): q = (mulhi(n, m) + ((n - mulhi) >> 1)) >> (l - 1).
ExactDivider::ExactDivider(std::uint64_t d) noexcept {
    // d must be nonzero: zero would pass this test and reach ctzll, which is undefined for it.
    if ((d & (d - 1)) == 0) {
        m_pow2 = true;
        m_shift = static_cast<std::uint8_t>(__builtin_ctzll(d));
        return;
    }
    m_pow2 = false;
    const unsigned l = 64 - static_cast<unsigned>(__builtin_clzll(d - 1));  // ceil(log2 d), 2..64
    // m = floor(2^64 * (2^l - d) / d) + 1
    const u128 two_l = static_cast<u128>(1) << l;
    // For d = 3, l is 2 and m is floor(2^64 / 3) + 1, with shift 1. Dividing 7 then gives q = 2, t
    // = ((7 - 2) >> 1) + 2 = 4, and 4 >> 1 = 2.
    m_magic = static_cast<std::uint64_t>(((static_cast<u128>(two_l - d) << 64) / d) + 1);
    m_shift = static_cast<std::uint8_t>(l - 1);
}

void ColumnStatsCollector::collect(std::uint64_t v) noexcept {
    m_min = m_min ? std::min(*m_min, v) : v;
    m_max = m_max ? std::max(*m_max, v) : v;
    ++m_num_rows;
    if (!m_first) {
        m_first = v;
        return;
    }
    const std::uint64_t d = v > *m_first ? v - *m_first : *m_first - v;
    if (d == 0) return;
    if (!m_gcd) {
        m_gcd = d;
        m_divider = ExactDivider(d);
        return;
    }
    if (*m_gcd == 1) return;
    // Multiplying back exposes a remainder: with gcd 6, a distance of 18 returns here, while 10
    // yields 6 and lowers the gcd to 2.
    if (m_divider.divide(d) * *m_gcd == d) return;
    m_gcd = std::gcd(d, *m_gcd);
    m_divider = ExactDivider(*m_gcd);
}

ColumnStats ColumnStatsCollector::stats() const noexcept {
    ColumnStats s;
    s.min_value = m_min.value_or(0);
    s.max_value = m_max.value_or(0);
    s.gcd = m_gcd.value_or(1);
    s.num_rows = m_num_rows;
    return s;
}

}  // namespace fendra::columnar
