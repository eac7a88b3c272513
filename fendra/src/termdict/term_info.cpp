/*
 * Converts a TermInfo to and from its fixed 28-byte form, turning each range's end into a length
 * on the way out and back into an end on the way in.
 */
#include "fendra/src/termdict/term_info.hpp"

#include <limits>

namespace fendra {

namespace {

void put_u32(std::uint32_t v, std::vector<std::uint8_t>& out) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(std::uint64_t v, std::vector<std::uint8_t>& out) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint64_t get_le(std::span<const std::uint8_t> b, std::size_t at, int n) {
    std::uint64_t v = 0;
    // Goes from the highest byte down, so the byte at `at` ends up lowest: 2C 01 gives 1, then
    // 0x12C = 300.
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

}  // namespace

IoResult<void> term_info_serialize(const TermInfo& info, std::vector<std::uint8_t>& out) {
    const std::uint64_t postings_len = info.postings_range.len();
    const std::uint64_t positions_len = info.positions_range.len();
    // Both lengths are tested before the first append, which is what leaves `out` untouched on
    // failure.
    if (postings_len > std::numeric_limits<std::uint32_t>::max() || positions_len > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(IoError::invalid_input("assertion failed: num_bytes <= u32::MAX as usize"));
    put_u32(info.doc_freq, out);
    put_u64(info.postings_range.start, out);
    put_u32(static_cast<std::uint32_t>(postings_len), out);
    put_u64(info.positions_range.start, out);
    put_u32(static_cast<std::uint32_t>(positions_len), out);
    return {};
}

IoResult<TermInfo> term_info_deserialize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kTermInfoSize) return std::unexpected(IoError::fill_whole_buffer());
    TermInfo t;
    t.doc_freq = static_cast<std::uint32_t>(get_le(bytes, 0, 4));
    t.postings_range.start = get_le(bytes, 4, 8);
    // An inverted range does not survive the round trip: 100..90 is written with length 0 and
    // comes back as 100..100.
    t.postings_range.end = t.postings_range.start + get_le(bytes, 12, 4);
    t.positions_range.start = get_le(bytes, 16, 8);
    t.positions_range.end = t.positions_range.start + get_le(bytes, 24, 4);
    return t;
}

}  // namespace fendra
