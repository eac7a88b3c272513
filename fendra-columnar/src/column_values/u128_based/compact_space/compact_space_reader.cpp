/*
 * Opens a packed column from its bytes and runs range queries on it. Parsing works inward from
 * both ends: the leading VInt and codec byte are stepped over, the footer is found through the
 * length in the last four bytes, and the codes are what precedes it. An address range is
 * translated to a code range once, so the scan itself needs no 128-bit value; the code view joins
 * the same path one step later.
 */
#include "fendra-columnar/src/column_values/u128_based/compact_space/compact_space_reader.hpp"

#include <limits>
#include <string>

#include "fendra-common/src/try.hpp"

namespace fendra::columnar {
namespace {

constexpr u128 kLargestU128 = ~u128{0};

IoError corrupt(const std::string& what) { return IoError::invalid_data("compact space: " + what); }

// Fields 4 to 10: the parameters and the covered ranges.
IoResult<CompactSpaceParams> read_footer(ByteCursor footer) {
    if (footer.size() < 8) return std::unexpected(IoError::fill_whole_buffer());
    footer = footer.subspan(8);  // reserved flags
    CompactSpaceParams p;
    p.min_value = TRY(vint_deserialize_u128(footer));
    p.max_value = TRY(vint_deserialize_u128(footer));
    p.num_values = static_cast<std::uint32_t>(TRY(vint_deserialize_u128(footer)));
    if (footer.empty()) return std::unexpected(IoError::fill_whole_buffer());
    p.num_bits = footer.front();
    footer = footer.subspan(1);
    // Zero is refused because the smallest space has one code, so even an empty column is written
    // with width 1. A code wider than 32 bits would not fit the u32 that code() returns.
    if (p.num_bits < 1 || p.num_bits > 32) {
        return std::unexpected(corrupt("code width " + std::to_string(p.num_bits) + " outside 1..32"));
    }
    const std::uint64_t range_count = TRY(vint_deserialize(footer));
    // value_of_code falls back on the front range for code 0, so a space without ranges must not
    // get past here.
    if (range_count == 0) return std::unexpected(corrupt("no covered range"));
    // Ranges are appended as they are read (every one takes at least two bytes), so a huge count cannot make us
    // allocate before the footer runs out.
    std::vector<std::pair<u128, u128>> runs;
    // Starts are stored relative to the previous inclusive end, so the first gap is the first
    // start itself. The fields 10, 2, 88, 1 give 10..=12 and then 100..=101.
    u128 previous_end = 0;
    u128 codes = 0;
    for (std::uint64_t i = 0; i < range_count; ++i) {
        const u128 gap = TRY(vint_deserialize_u128(footer));
        const u128 length_minus_one = TRY(vint_deserialize_u128(footer));
        // A gap of 0 would cover the previous end twice. The first range may have it, when it
        // starts at 0.
        if (i > 0 && gap == 0) {
            return std::unexpected(corrupt("range " + std::to_string(i) + " overlaps the one before"));
        }
        // Written as subtractions because the sums could wrap. The left test goes first: once it
        // has passed, previous_end + gap fits.
        if (gap > kLargestU128 - previous_end || length_minus_one > kLargestU128 - (previous_end + gap)) {
            return std::unexpected(corrupt("range " + std::to_string(i) + " runs past 2^128 - 1"));
        }
        const u128 start = previous_end + gap;
        const u128 end = start + length_minus_one;
        codes += length_minus_one;
        // codes + i + 1 is the number of codes so far. The first test is still needed: for one
        // range over the whole line, codes is 2^128 - 1 and adding 1 wraps to 0, which the second
        // test would accept.
        if (length_minus_one >= std::numeric_limits<std::uint32_t>::max() ||
            codes + i + 1 > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected(corrupt("the ranges number 2^32 or more codes"));
        }
        runs.emplace_back(start, end);
        previous_end = end;
    }
    // Bytes behind the last range are ignored.
    p.compact_space = compact_space_from_runs(runs);
    return p;
}

}  // namespace

IoResult<CompactSpaceDecompressor> CompactSpaceDecompressor::open(SharedBytes bytes) {
    if (bytes.len() < 4) return std::unexpected(corrupt("fewer than 4 bytes, no footer length"));
    const std::size_t before_length = bytes.len() - 4;
    const std::uint32_t footer_len = load_u32_le(bytes.data() + before_length);
    if (footer_len > before_length) {
        return std::unexpected(corrupt("footer length " + std::to_string(footer_len) + " past the " +
                                       std::to_string(before_length) + " bytes before it"));
    }
    const std::size_t codes_len = before_length - footer_len;
    CompactSpaceDecompressor d;
    d.m_params = TRY(read_footer(bytes.as_span().subspan(codes_len, footer_len)));
    const CompactSpaceParams& p = d.m_params;
    // Three codes of 5 bits take 15 bits, so codes_len must be at least 2. Surplus bytes before
    // the footer are accepted.
    if (bitpacker::packed_len(p.num_values, p.num_bits) > codes_len) {
        return std::unexpected(corrupt(std::to_string(p.num_values) + " codes of " + std::to_string(p.num_bits) +
                                       " bits need more than the " + std::to_string(codes_len) +
                                       " bytes before the footer"));
    }
    // An empty column passes as well: its bounds are written as 0 and its one range as 0..=0, so
    // both codes are 1.
    const auto min_code = compact_space_u128_to_compact(p.compact_space, p.min_value);
    const auto max_code = compact_space_u128_to_compact(p.compact_space, p.max_value);
    if (!min_code || !max_code) return std::unexpected(corrupt("the minimum or maximum lies outside the ranges"));
    d.m_min_code = *min_code;
    d.m_max_code = *max_code;
    d.m_amplitude = compact_space_amplitude(p.compact_space);
    d.m_bits = bitpacker::BitUnpacker(p.num_bits);
    d.m_data = std::move(bytes);
    return d;
}

// With ranges 10..=12 (codes 1 to 3) and 100..=101 (codes 4 and 5), the query 11..=50 becomes
// codes 2 to 3, because 50 drops back to 12. The query 20..=100 becomes codes 4 to 4, because 20
// moves up to 100.
void CompactSpaceDecompressor::rows_in_u128_range(u128 low, u128 high, std::uint32_t start, std::uint32_t end,
                                                  std::vector<std::uint32_t>& positions) const {
    if (high < low) return;
    const auto& ranges = m_params.compact_space.ranges;
    if (ranges.empty()) return;
    const auto from = compact_space_u128_to_compact(m_params.compact_space, low);
    const auto to = compact_space_u128_to_compact(m_params.compact_space, high);
    // Both bounds in one gap: no covered value lies between them.
    if (!from && !to && from.error() == to.error()) return;
    // A bound in a gap moves to the nearest covered value inside the range: the first one above low, the last one
    // below high. Both exist, since the range holds a covered value.
    const std::uint32_t from_code = from ? *from : ranges[from.error().ranges_before].first_code;
    std::uint32_t to_code = 0;
    if (to) {
        to_code = *to;
    } else {
        // ranges_before is at least 1 here: a high before the first range would put low in that
        // same gap, and equal positions have already returned.
        const CoveredRange& r = ranges[to.error().ranges_before - 1];
        to_code = r.first_code + static_cast<std::uint32_t>(r.end - r.start);
    }
    rows_in_code_range(from_code, to_code, start, end, positions);
}

void CompactSpaceDecompressor::rows_in_code_range(std::uint32_t from, std::uint32_t to, std::uint32_t start,
                                                  std::uint32_t end, std::vector<std::uint32_t>& positions) const {
    if (end > m_params.num_values) end = m_params.num_values;
    // Also reached when start is at or past the value count, since end was cut first.
    if (start >= end) {
        positions.clear();
        return;
    }
    m_bits.get_ids_for_value_range(from, to, start, end, m_data.as_span(), positions);
}

void CompactCodeView::row_ids_in_value_range(std::uint64_t low, std::uint64_t high, std::uint32_t start,
                                             std::uint32_t end, std::vector<std::uint32_t>& positions) const {
    if (high < low) return;
    // With amplitude 5, the bounds 0 and 2^40 are cut to 1 and 5, while 7 and 9 leave from above
    // to. The cut must come before the casts below: it brings both bounds within a u32, so
    // narrowing loses nothing.
    const std::uint64_t from = low < 1 ? 1 : low;
    const std::uint64_t to = high > m_d.amplitude() ? m_d.amplitude() : high;
    // No code in use lies in the range; like a range of addresses inside one gap, it leaves positions as they were.
    if (from > to) return;
    m_d.rows_in_code_range(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to), start, end, positions);
}

template <typename T>
IoResult<ColumnValuesPtr<T>> open_compact_space_values(SharedBytes bytes) {
    // Field 1 repeats the footer's value count: only its end matters here.
    std::size_t pos = 0;
    while (pos < bytes.len() && (bytes[pos] & 0x80) == 0) ++pos;
    // pos stands on the first byte with its high bit set, which ends the VInt. For the bytes 0x85
    // 0x01 it stops at 0, the codec is read at 1 and the codes begin at 2.
    if (pos == bytes.len()) return std::unexpected(IoError::invalid_data("Reach end of buffer while reading VInt"));
    ++pos;
    if (pos == bytes.len()) return std::unexpected(IoError::fill_whole_buffer());
    const std::uint8_t codec = bytes[pos];
    if (codec != static_cast<std::uint8_t>(U128Codec::CompactSpace)) {
        return std::unexpected(IoError::invalid_data("Unknown code `" + std::to_string(codec) + ".`"));
    }
    CompactSpaceDecompressor d = TRY(CompactSpaceDecompressor::open(bytes.slice_from(pos + 1)));
    if constexpr (std::is_same_v<T, Ipv6Addr>) {
        return std::make_shared<CompactSpaceDecompressor>(std::move(d));
    } else {
        return std::make_shared<CompactCodeView>(std::move(d));
    }
}

// The template body is visible in this translation unit alone, so another T needs its own
// instantiation here to link.
template IoResult<ColumnValuesPtr<Ipv6Addr>> open_compact_space_values<Ipv6Addr>(SharedBytes);
template IoResult<ColumnValuesPtr<std::uint64_t>> open_compact_space_values<std::uint64_t>(SharedBytes);

}  // namespace fendra::columnar
