/*
 * Opens encoded u64 columns and answers range queries on them. Each opener moves one cursor
 * through the header fields, takes what remains as packed data and checks that length against the
 * row count before returning a reader. Range queries clamp the row window to the stored rows
 * first; the bitpacked reader then searches packed values directly, while the two line-based
 * readers decode row by row through get.
 */
#include "fendra-columnar/src/column_values/u64_based/readers.hpp"

#include <string>

#include "fendra-common/src/try.hpp"

namespace fendra::columnar {
namespace {

// Consumes one byte only if there is one. A width that BitUnpacker::try_new refuses becomes an
// error naming the codec, so callers hold a usable unpacker on success.
IoResult<BitUnpacker> read_width(ByteCursor& cursor, const char* what) {
    if (cursor.empty()) return std::unexpected(IoError::fill_whole_buffer());
    const std::uint8_t b = cursor.front();
    cursor = cursor.subspan(1);
    auto unpacker = BitUnpacker::try_new(b);
    if (!unpacker) {
        return std::unexpected(IoError::invalid_data(std::string(what) + ": invalid bit width " + std::to_string(b)));
    }
    return *unpacker;
}

IoResult<void> check_packed(std::uint64_t available, std::uint64_t rows, std::uint8_t bits, const char* what) {
    if (bitpacker::packed_len(rows, bits) > available) {
        return std::unexpected(IoError::invalid_data(std::string(what) + ": packed data shorter than its " +
                                                     std::to_string(rows) + " rows need"));
    }
    return {};
}

// Where a cursor ends within the payload it was taken from.
std::size_t consumed(const SharedBytes& payload, ByteCursor cursor) {
    return payload.len() - cursor.size();
}

}  // namespace

IoResult<BitpackedReader> BitpackedReader::open(SharedBytes payload) {
    ByteCursor cursor = payload.as_span();
    BitpackedReader r;
    r.m_stats = TRY(ColumnStats::deserialize(cursor));
    // The width is not in the payload. It is derived from the amplitude just as the writer derives
    // it, so both sides must keep using the same function.
    r.m_bits = BitUnpacker(bitpacker::compute_num_bits(r.m_stats.amplitude()));
    r.m_data = payload.slice_from(consumed(payload, cursor));
    TRY(check_packed(r.m_data.len(), r.m_stats.num_rows, r.m_bits.num_bits(), "bitpacked column values"));
    return r;
}

void BitpackedReader::rows_in_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start, std::uint32_t end,
                                    std::vector<std::uint32_t>& positions) const {
    const ColumnStats& s = m_stats;
    // Ranges that miss the column leave here. The test on hi also keeps hi - min_value below from
    // wrapping round to a huge bound.
    if (lo > hi || hi < s.min_value || lo > s.max_value) {
        positions.clear();
        return;
    }
    // p is in [lo_n, hi_n] exactly when min + gcd * p is in [lo, hi].
    const std::uint64_t from = (lo > s.min_value ? lo : s.min_value) - s.min_value;
    // The lower bound rounds up and the upper one down. With min 100 and gcd 10, the range [115,
    // 139] gives lo_n = 2 and hi_n = 3, which are the values 120 and 130.
    const std::uint64_t lo_n = from / s.gcd + (from % s.gcd != 0 ? 1 : 0);
    const std::uint64_t hi_n = (hi - s.min_value) / s.gcd;
    // Rows past the stored ones hold nothing; the window is kept within them.
    if (end > s.num_rows) end = s.num_rows;
    // A range lying between two multiples of the gcd holds no value: in the same example [111,
    // 119] gives lo_n = 2 and hi_n = 1.
    if (start >= end || lo_n > hi_n) {
        positions.clear();
        return;
    }
    m_bits.get_ids_for_value_range(lo_n, hi_n, start, end, m_data.as_span(), positions);
}

IoResult<LinearReader> LinearReader::open(SharedBytes payload) {
    ByteCursor cursor = payload.as_span();
    LinearReader r;
    r.m_stats = TRY(ColumnStats::deserialize(cursor));
    r.m_line = TRY(Line::deserialize(cursor));
    r.m_bits = TRY(read_width(cursor, "linear column values"));
    r.m_data = payload.slice_from(consumed(payload, cursor));
    TRY(check_packed(r.m_data.len(), r.m_stats.num_rows, r.m_bits.num_bits(), "linear column values"));
    return r;
}

void LinearReader::rows_in_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start, std::uint32_t end,
                                 std::vector<std::uint32_t>& positions) const {
    if (end > m_stats.num_rows) end = m_stats.num_rows;
    // Residuals do not grow with the values, so a value range has no matching residual range and
    // each row must be decoded.
    for (std::uint32_t row = start; row < end; ++row) {
        const std::uint64_t v = get(row);
        if (lo <= v && v <= hi) positions.push_back(row);
    }
}

IoResult<BlockwiseLinearReader> BlockwiseLinearReader::open(SharedBytes payload) {
    ByteCursor cursor = payload.as_span();
    BlockwiseLinearReader r;
    r.m_stats = TRY(ColumnStats::deserialize(cursor));
    const SharedBytes rest = payload.slice_from(consumed(payload, cursor));
    if (rest.len() < 4) {
        return std::unexpected(IoError::invalid_data("blockwise linear column values: no block table length"));
    }
    const std::uint32_t table_len = load_u32_le(rest.data() + rest.len() - 4);
    if (table_len > rest.len() - 4) {
        return std::unexpected(IoError::invalid_data("blockwise linear column values: block table length " +
                                                     std::to_string(table_len) + " outside " +
                                                     std::to_string(rest.len() - 4) + " bytes"));
    }
    const std::size_t data_len = rest.len() - 4 - table_len;
    r.m_data = rest.slice_to(data_len);
    ByteCursor table = rest.as_span().subspan(data_len, table_len);

    const std::uint64_t num_blocks = (std::uint64_t{r.m_stats.num_rows} + kLinearBlockRows - 1) / kLinearBlockRows;
    // Every entry takes at least 3 bytes: a table too short for the announced blocks fails before any allocation.
    if (num_blocks * 3 > table.size()) {
        // The probe is a copy, so the real cursor stays put. Since the table cannot hold all
        // entries, one of these reads fails and returns its error before the loop ends.
        ByteCursor probe = table;
        for (std::uint64_t k = 0; k < num_blocks; ++k) {
            TRY(Line::deserialize(probe));
            TRY(read_width(probe, "blockwise linear column values"));
        }
    }
    auto blocks = std::make_shared<std::vector<BlockwiseLinearBlock>>();
    blocks->reserve(num_blocks);
    std::uint64_t start = 0;
    for (std::uint64_t k = 0; k < num_blocks; ++k) {
        BlockwiseLinearBlock b;
        b.line = TRY(Line::deserialize(table));
        b.bits = TRY(read_width(table, "blockwise linear column values"));
        b.data_start = start;
        // Only the last block may be short: 1000 rows make two blocks, of 512 and 488 rows.
        const std::uint64_t rows =
            k + 1 < num_blocks ? kLinearBlockRows : r.m_stats.num_rows - k * kLinearBlockRows;
        // Must come before the subtraction below, which would wrap if start were past the end.
        if (start > data_len) {
            return std::unexpected(IoError::invalid_data("blockwise linear column values: block " + std::to_string(k) +
                                                         " starts past the residual data"));
        }
        TRY(check_packed(data_len - start, rows, b.bits.num_bits(), "blockwise linear column values"));
        // A full block of 512 rows at b bits fills exactly 64 * b bytes. The last block may take
        // fewer, but no block follows it to use this offset.
        start += std::uint64_t{64} * b.bits.num_bits();
        blocks->push_back(b);
    }
    r.m_blocks = std::move(blocks);
    return r;
}

void BlockwiseLinearReader::rows_in_range(std::uint64_t lo, std::uint64_t hi, std::uint32_t start, std::uint32_t end,
                                          std::vector<std::uint32_t>& positions) const {
    if (end > m_stats.num_rows) end = m_stats.num_rows;
    // Matches are appended and earlier contents of positions stay, unlike in the bitpacked reader,
    // which clears or replaces them.
    for (std::uint32_t row = start; row < end; ++row) {
        const std::uint64_t v = get(row);
        if (lo <= v && v <= hi) positions.push_back(row);
    }
}

}  // namespace fendra::columnar
