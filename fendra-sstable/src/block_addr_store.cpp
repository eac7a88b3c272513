/*
 * Packs block addresses into groups and looks them up again without unpacking a whole group. The
 * writer collects blocks until a group is full, fits one line to the range starts and one to the
 * first ordinals, and appends to two buffers, metas and corrections, which serialize joins. On the
 * reading side, open checks every group meta, and get and binary_search_ord rely on those checks
 * when they compute bit positions. Both sides must agree on the order of the corrections and on
 * the shift that shift_of derives from a width.
 */
#include "fendra-sstable/src/block_addr_store.hpp"

#include <cstdlib>
#include <limits>
#include <string>

#include "fendra-bitpacker/src/bitpacker.hpp"

namespace fendra::sstable {
namespace {

// open refuses wider fields, which also keeps the shift in shift_of below 64 for every group that
// is read.
constexpr std::uint8_t kMaxReadableWidth = 56;

// 2^(width - 1): the offset that makes every correction of a line non-negative. Width 0 only occurs in a damaged
// store; it reads as no shift rather than as an undefined shift.
std::uint64_t shift_of(std::uint8_t width) noexcept {
    return width == 0 ? 0 : std::uint64_t{1} << (width - 1);
}

void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

IoError damaged(const std::string& what) { return IoError::invalid_data("sstable block addresses: " + what); }

}  // namespace

// The order and sizes here must match the fixed positions in decode and add up to kGroupMetaLen;
// the ordinal width comes before the range width.
void GroupMeta::encode(std::vector<std::uint8_t>& out) const {
    append_u64_le(out, offset);
    append_u64_le(out, ref_start);
    append_u64_le(out, ref_ordinal);
    append_u32_le(out, range_slope);
    append_u32_le(out, ordinal_slope);
    out.push_back(ordinal_width);
    out.push_back(range_width);
    put_u16_le(out, count_minus_one);
}

// Reads kGroupMetaLen bytes without a bounds check, so the caller must make sure that they are
// there.
GroupMeta GroupMeta::decode(const std::uint8_t* b) noexcept {
    GroupMeta m;
    m.offset = load_u64_le(b);
    m.ref_start = load_u64_le(b + 8);
    m.ref_ordinal = load_u64_le(b + 16);
    m.range_slope = load_u32_le(b + 24);
    m.ordinal_slope = load_u32_le(b + 28);
    m.ordinal_width = b[32];
    m.range_width = b[33];
    m.count_minus_one = static_cast<std::uint16_t>(b[34] | b[35] << 8);
    return m;
}

// Divides the summed values of the flattest and steepest points by their summed indexes, rounded
// to nearest. Points (1, 10) and (2, 24) have slopes 10 and 12, so the result is (34 + 1) / 3 =
// 11. The deviations are -1 and 2, which need two bits plus the extra one: width 3. Without
// points, as for the ordinals of a one-block group, the default indexes of 1 keep the divisor at 2
// and the slope is 0.
FittedLine find_best_slope(std::span<const std::pair<std::uint64_t, std::uint64_t>> points) {
    struct Extreme {
        std::uint64_t index = 1;
        std::uint64_t value = 0;
        std::uint32_t slope;
    };
    Extreme low{.slope = std::numeric_limits<std::uint32_t>::max()};
    Extreme high{.slope = 0};
    for (const auto& [index, value] : points) {
        const auto slope = static_cast<std::uint32_t>(value / index);
        // The inclusive comparisons make the first point replace both starting values, whatever
        // its slope.
        if (slope <= low.slope) low = {index, value, slope};
        if (slope >= high.slope) high = {index, value, slope};
    }
    const std::uint64_t d = low.index + high.index;
    const auto slope = static_cast<std::uint32_t>((low.value + high.value + d / 2) / d);
    std::uint64_t deviation = 0;
    for (const auto& [index, value] : points) {
        const std::int64_t off =
            static_cast<std::int64_t>(value) - static_cast<std::int64_t>(slope) * static_cast<std::int64_t>(index);
        deviation = std::max(deviation, static_cast<std::uint64_t>(std::llabs(off)));
    }
    return {slope, static_cast<std::uint8_t>(bitpacker::compute_num_bits(deviation) + 1)};
}

void BlockAddrStoreWriter::write(const BlockAddr& addr) {
    m_pending.push_back(addr);
    // Flushing exactly at kGroupLen keeps every group but the last full, which open demands and
    // get needs to turn a block id into a group by division.
    if (m_pending.size() == kGroupLen) flush_group();
}

void BlockAddrStoreWriter::flush_group() {
    if (m_pending.empty()) return;
    const std::uint64_t k = m_pending.size();
    const std::uint64_t s0 = m_pending.front().range.start;
    const std::uint64_t o0 = m_pending.front().first_ordinal;
    const std::uint64_t last_end = m_pending.back().range.end - s0;

    std::vector<std::pair<std::uint64_t, std::uint64_t>> range_points;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ordinal_points;
    for (std::uint64_t i = 1; i < k; ++i) {
        range_points.emplace_back(i, m_pending[i].range.start - s0);
        ordinal_points.emplace_back(i, m_pending[i].first_ordinal - o0);
    }
    // The end of the last block is fitted as point k, as if it were the start of one more block,
    // so get can use one formula for every end.
    range_points.emplace_back(k, last_end);
    const FittedLine range = find_best_slope(range_points);
    const FittedLine ordinal = find_best_slope(ordinal_points);

    // The meta must be encoded before packing starts, while m_packed.size() is still the start of
    // this group's bits.
    GroupMeta{.offset = m_packed.size(),
              .ref_start = s0,
              .ref_ordinal = o0,
              .range_slope = range.slope,
              .ordinal_slope = ordinal.slope,
              .ordinal_width = ordinal.width,
              .range_width = range.width,
              .count_minus_one = static_cast<std::uint16_t>(k - 1)}
        .encode(m_meta);

    const std::uint64_t range_shift = shift_of(range.width);
    const std::uint64_t ordinal_shift = shift_of(ordinal.width);
    bitpacker::BitPacker packer;
    for (std::uint64_t i = 1; i < k; ++i) {
        // The subtraction may wrap when the value lies below the line; adding the shift brings it
        // back into range. With slope 11 and width 3, value 10 at i = 1 is stored as 10 - 11 + 4 =
        // 3.
        packer.write(m_pending[i].range.start - s0 - range.slope * i + range_shift, range.width, m_packed);
        packer.write(m_pending[i].first_ordinal - o0 - ordinal.slope * i + ordinal_shift, ordinal.width, m_packed);
    }
    packer.write(last_end - range.slope * k + range_shift, range.width, m_packed);
    packer.flush(m_packed);
    m_pending.clear();
}

void BlockAddrStoreWriter::serialize(std::vector<std::uint8_t>& out) {
    // The last, partly filled group has to be encoded first, or its blocks would be absent from
    // both the length and the areas.
    flush_group();
    append_u64_le(out, m_meta.size());
    out.insert(out.end(), m_meta.begin(), m_meta.end());
    out.insert(out.end(), m_packed.begin(), m_packed.end());
}

IoResult<BlockAddrStore> BlockAddrStore::open(SharedBytes bytes) {
    if (bytes.len() < 8) return std::unexpected(damaged("no meta length"));
    const std::uint64_t meta_len = load_u64_le(bytes.data());
    // The length is compared with what remains after the first 8 bytes, so a huge meta_len cannot
    // overflow the sums in the slices below.
    if (meta_len > bytes.len() - 8 || meta_len % kGroupMetaLen != 0)
        return std::unexpected(damaged("meta length " + std::to_string(meta_len) + " does not fit " +
                                       std::to_string(bytes.len() - 8) + " bytes"));
    BlockAddrStore store;
    store.m_meta = bytes.slice(8, 8 + static_cast<std::size_t>(meta_len));
    store.m_packed = bytes.slice_from(8 + static_cast<std::size_t>(meta_len));
    const std::size_t groups = store.group_count();
    for (std::size_t g = 0; g < groups; ++g) {
        const GroupMeta m = store.group(g);
        const std::string where = "group " + std::to_string(g);
        if (m.range_width > kMaxReadableWidth || m.ordinal_width > kMaxReadableWidth)
            return std::unexpected(damaged(where + " has a width above 56 bits"));
        if (g + 1 < groups && m.count_minus_one + 1u != kGroupLen)
            return std::unexpected(damaged(where + " is not full but is not the last"));
        if (m.count_minus_one + 1u > kGroupLen) return std::unexpected(damaged(where + " holds over 128 blocks"));
        // One pair of corrections for each block after the first, then the final end. Three blocks
        // with widths 5 and 4 take 2 * 9 + 5 = 23 bits, hence 3 bytes.
        const std::uint64_t bits = std::uint64_t{m.count_minus_one} * (m.range_width + m.ordinal_width) + m.range_width;
        // Testing the offset first keeps the subtraction on the right from wrapping.
        if (m.offset > store.m_packed.len() || (bits + 7) / 8 > store.m_packed.len() - m.offset)
            return std::unexpected(damaged(where + " bits lie outside the packed area"));
        store.m_block_count += m.count_minus_one + 1u;
    }
    return store;
}

std::optional<BlockAddr> BlockAddrStore::get(std::uint64_t block_id) const {
    const std::uint64_t g = block_id / kGroupLen;
    const std::uint64_t j = block_id % kGroupLen;
    if (g >= group_count()) return std::nullopt;
    const GroupMeta m = group(static_cast<std::size_t>(g));
    const auto packed = m_packed.as_span().subspan(static_cast<std::size_t>(m.offset));
    const std::uint8_t rw = m.range_width;
    const std::uint64_t n = rw + m.ordinal_width;
    const std::uint64_t range_shift = shift_of(rw);
    const auto bits = [&](std::uint64_t addr, std::uint8_t width) { return bitpacker::extract_bits(packed, addr, width); };
    // Unsigned arithmetic wraps: a forged store gives odd ranges, which the reader's checked cuts refuse.
    if (j == 0) {
        // The first block's start is the reference itself, so only its end is unpacked: the range
        // correction at bit 0, on the line at index 1.
        return BlockAddr{{m.ref_start, m.ref_start + m.range_slope + bits(0, rw) - range_shift}, m.ref_ordinal};
    }
    if (j - 1 >= m.count_minus_one) return std::nullopt;
    if ((j * n + rw + 7) / 8 > packed.size()) return std::nullopt;
    // Block j's corrections begin at bit (j - 1) * n, and its end is the next range correction, at
    // j * n. With n = 9, block 2 starts at bit 9 and ends at bit 18.
    const std::uint64_t start = m.ref_start + bits((j - 1) * n, rw) + m.range_slope * j - range_shift;
    const std::uint64_t end = m.ref_start + bits(j * n, rw) + m.range_slope * (j + 1) - range_shift;
    return BlockAddr{{start, end}, m.ref_ordinal + relative_ordinal(m, j)};
}

// inner must be at least 1, since inner - 1 would wrap; the first block has no stored ordinal
// correction.
std::uint64_t BlockAddrStore::relative_ordinal(const GroupMeta& m, std::uint64_t inner) const {
    const auto packed = m_packed.as_span().subspan(static_cast<std::size_t>(m.offset));
    const std::uint64_t n = m.range_width + m.ordinal_width;
    return bitpacker::extract_bits(packed, (inner - 1) * n + m.range_width, m.ordinal_width) +
           m.ordinal_slope * inner - shift_of(m.ordinal_width);
}

std::uint64_t BlockAddrStore::binary_search_ord(std::uint64_t ordinal) const {
    std::size_t left = 0;
    std::size_t right = group_count();
    while (left < right) {
        const std::size_t mid = left + (right - left) / 2;
        const std::uint64_t ref = group(mid).ref_ordinal;
        if (ref < ordinal) {
            left = mid + 1;
        } else if (ref > ordinal) {
            right = mid;
        } else {
            return mid * kGroupLen;
        }
    }
    // Here left counts the groups whose reference ordinal is below the target. Zero means an empty
    // store or an ordinal before the first block.
    if (left == 0) return 0;
    const std::size_t g = left - 1;
    const GroupMeta m = group(g);
    const std::uint64_t target = ordinal - m.ref_ordinal;
    // Position mid stands for block mid + 1, so lo ends as the last block whose ordinal is below
    // the target. With relative ordinals 0, 100, 210, 300 and target 250, lo goes from 0 to 2 and
    // hi from 3 to 2: block 2, which starts at 210. lo never passes count_minus_one, so the result
    // names an existing block.
    std::uint64_t lo = 0;
    std::uint64_t hi = m.count_minus_one;
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        const std::uint64_t value = relative_ordinal(m, mid + 1);
        if (value < target) {
            lo = mid + 1;
        } else if (value > target) {
            hi = mid;
        } else {
            return g * kGroupLen + mid + 1;
        }
    }
    return g * kGroupLen + lo;
}

}  // namespace fendra::sstable
