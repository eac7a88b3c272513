/*
 * Writes, opens and queries the set of rows that have a value. The writer groups ascending rows
 * into blocks by their upper 16 bits and picks the dense or sparse form by row count. Opening
 * rebuilds a table with one entry per block, empty ones included, so that a query reaches its
 * block by index and adds the rank at the block's start to the rank inside it. Select goes the
 * other way, from rank to row, through a cursor that remembers its block and word between calls.
 */
#include "fendra-columnar/src/column_index/optional_index.hpp"

#include <bit>
#include <string>

#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"
#include "fendra-common/src/vint.hpp"

namespace fendra::columnar {
namespace {

constexpr std::uint32_t kDenseWordBytes = 10;
constexpr std::uint32_t kWordsPerBlock = 1024;

// Assembled byte by byte, so the address needs no alignment and the host's byte order has no
// effect.
inline std::uint16_t load_u16_le(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

struct DenseWord {
    std::uint64_t bits;
    std::uint16_t rank;
};
// w must be below 1024; there is no bounds check here.
inline DenseWord dense_word(const std::uint8_t* block, std::uint32_t w) noexcept {
    const std::uint8_t* p = block + w * kDenseWordBytes;
    return {load_u64_le(p), load_u16_le(p + 8)};
}

void write_dense_word(std::vector<std::uint8_t>& out, std::uint64_t bits, std::uint16_t rank) {
    append_u64_le(out, bits);
    out.push_back(static_cast<std::uint8_t>(rank));
    out.push_back(static_cast<std::uint8_t>(rank >> 8));
}

// The positions must ascend, since the dense form only moves forward through its words. If a dense
// block begins with positions 3 and 130, word 0 gets bit 3 and rank 0, word 1 is written empty
// with rank 1, and word 2 gets bit 2 with rank 1.
void write_block(std::span<const std::uint16_t> positions, std::vector<std::uint8_t>& out) {
    if (positions.size() < kDenseBlockMinRows) {
        for (std::uint16_t p : positions) {
            out.push_back(static_cast<std::uint8_t>(p));
            out.push_back(static_cast<std::uint8_t>(p >> 8));
        }
        return;
    }
    std::uint32_t word = 0;
    std::uint64_t bits = 0;
    std::uint16_t rank = 0;
    std::uint32_t written = 0;
    for (std::uint16_t p : positions) {
        const std::uint32_t w = p >> 6;
        while (w > word) {
            write_dense_word(out, bits, rank);
            rank = static_cast<std::uint16_t>(rank + std::popcount(bits));
            bits = 0;
            ++word;
            ++written;
        }
        bits |= std::uint64_t{1} << (p & 63);
    }
    write_dense_word(out, bits, rank);
    rank = static_cast<std::uint16_t>(rank + std::popcount(bits));
    ++written;
    // Pads the block to its fixed size, which the opener assumes when it derives byte offsets. The
    // padding carries the block's full count as its rank, so a rank query past the last set bit
    // still gets the right count.
    for (; written < kWordsPerBlock; ++written) write_dense_word(out, 0, rank);
}

}  // namespace

void serialize_optional_index(std::span<const std::uint32_t> non_null_rows, std::uint32_t num_rows,
                              std::vector<std::uint8_t>& out) {
    serialize_optional_index(pass_over_u32(non_null_rows), num_rows, out);
}

void serialize_optional_index(const U32Pass& non_null_rows, std::uint32_t num_rows, std::vector<std::uint8_t>& out) {
    vint_serialize_into_vec(num_rows, out);
    std::vector<std::uint16_t> positions;
    // Metadata is held back until the end because it follows the block data in the layout.
    std::vector<std::uint32_t> entries;
    std::uint32_t block_id = 0;
    auto flush = [&] {
        FENDRA_CHECK(!positions.empty(), "assertion failed: self.num_non_null_rows > 0");
        write_block(positions, out);
        // Storing the count minus one lets a full block of 65536 rows fit in 16 bits. Block 2 with
        // 3 rows becomes 2 + (2 << 16) = 131074.
        entries.push_back(block_id + ((static_cast<std::uint32_t>(positions.size()) - 1) << 16));
        positions.clear();
    };
    non_null_rows([&](std::uint32_t row) {
        const std::uint32_t b = row >> 16;
        // When the first row lies beyond block 0 there is nothing to flush yet, and blocks without
        // rows leave no entry.
        if (b != block_id && !positions.empty()) flush();
        block_id = b;
        positions.push_back(static_cast<std::uint16_t>(row & 0xFFFF));
    });
    // The last block has no later row to trigger its flush.
    if (!positions.empty()) flush();
    for (std::uint32_t e : entries) append_u32_le(out, e);
    out.push_back(static_cast<std::uint8_t>(entries.size()));
    out.push_back(static_cast<std::uint8_t>(entries.size() >> 8));
}

IoResult<OptionalIndex> OptionalIndex::open(SharedBytes bytes) {
    if (bytes.len() < 2) return std::unexpected(IoError::invalid_data("optional index: shorter than its block count"));
    // The layout is read from both ends: the block count sits in the last two bytes, the row count
    // at the front, and the metadata's place follows from the block count.
    const std::uint32_t num_stored = load_u16_le(bytes.data() + bytes.len() - 2);
    ByteCursor cursor = bytes.as_span().first(bytes.len() - 2);
    OptionalIndex idx;
    const std::uint64_t num_rows = TRY(vint_deserialize(cursor));
    if (num_rows > 0xFFFFFFFFu) return std::unexpected(IoError::invalid_data("optional index: row count above 2^32 - 1"));
    idx.m_num_rows = static_cast<std::uint32_t>(num_rows);
    const std::size_t meta_bytes = std::size_t{4} * num_stored;
    if (cursor.size() < meta_bytes) {
        return std::unexpected(IoError::invalid_data("optional index: " + std::to_string(num_stored) +
                                                     " blocks need more metadata than the bytes hold"));
    }
    // The cursor has moved past the row count, so the bytes it no longer holds are that VInt's
    // length.
    const std::size_t data_start = bytes.len() - 2 - cursor.size();
    const std::size_t data_len = cursor.size() - meta_bytes;
    const std::uint8_t* meta_p = cursor.data() + data_len;
    // Rounds up, so 65537 rows take two blocks; the sum is done in 64 bits and cannot overflow.
    const std::uint32_t total_blocks = static_cast<std::uint32_t>((num_rows + 65535) >> 16);

    auto meta = std::make_shared<std::vector<OptionalBlockMeta>>();
    meta->reserve(total_blocks);
    std::uint64_t rank = 0;
    std::uint64_t offset = 0;
    // Stands in for a block that was not stored. Its sparse length of 0 ends a search at once with
    // position 0, so contains gives false and rank gives the count of the blocks before it.
    auto empty_block = [&] {
        OptionalBlockMeta m;
        m.rank_at_block_start = static_cast<std::uint32_t>(rank);
        m.block_byte_offset = static_cast<std::uint32_t>(offset);
        meta->push_back(m);
    };
    for (std::uint32_t i = 0; i < num_stored; ++i) {
        const std::uint32_t entry = load_u32_le(meta_p + 4 * i);
        const std::uint32_t id = entry & 0xFFFF;
        const std::uint32_t count = (entry >> 16) + 1;
        // Ids must ascend and lie within the rows; otherwise ranks and lookups would point at the wrong blocks.
        if (id < meta->size() || id >= total_blocks) {
            return std::unexpected(IoError::invalid_data("optional index: block id " + std::to_string(id) +
                                                         " out of order or past the rows"));
        }
        while (meta->size() < id) empty_block();
        OptionalBlockMeta m;
        m.dense = count >= kDenseBlockMinRows;
        // A count of 65536 wraps to 0 here, but such a block is dense and sparse_len is read only
        // for sparse ones.
        m.sparse_len = static_cast<std::uint16_t>(count);
        m.rank_at_block_start = static_cast<std::uint32_t>(rank);
        m.block_byte_offset = static_cast<std::uint32_t>(offset);
        const std::uint64_t size = m.dense ? kDenseBlockBytes : 2 * count;
        if (offset + size > data_len) {
            return std::unexpected(IoError::invalid_data("optional index: block " + std::to_string(id) +
                                                         " runs past the block data"));
        }
        // A block cannot hold more rows than the index covers in it.
        const std::uint64_t rows_in_block = std::min<std::uint64_t>(kRowsPerOptionalBlock, num_rows - std::uint64_t{id} * 65536);
        if (count > rows_in_block) {
            return std::unexpected(IoError::invalid_data("optional index: block " + std::to_string(id) +
                                                         " counts more rows than it covers"));
        }
        meta->push_back(m);
        // Both sums must advance together after the entry is pushed: the next block starts where
        // this one ends, in ranks and in bytes.
        rank += count;
        offset += size;
    }
    while (meta->size() < total_blocks) empty_block();
    idx.m_num_non_null_rows = static_cast<std::uint32_t>(rank);
    // Block offsets count from the first block, so the slice leaves out the row count before it
    // and the metadata after it.
    idx.m_data = bytes.slice(data_start, data_start + data_len);
    idx.m_meta = std::move(meta);
    return idx;
}

// Binary search over the ascending positions. When pos is absent, the result is still the number
// of smaller positions, which is what rank needs. Among 5, 9, 20, searching 9 gives 1 and found;
// searching 10 gives 2 and not found.
std::pair<std::uint32_t, bool> OptionalIndex::sparse_search(const OptionalBlockMeta& m, std::uint16_t pos) const noexcept {
    const std::uint8_t* p = block_bytes(m);
    std::uint32_t low = 0, high = m.sparse_len;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        const std::uint16_t v = load_u16_le(p + 2 * mid);
        if (v < pos) {
            low = mid + 1;
        } else if (v > pos) {
            high = mid;
        } else {
            return {mid, true};
        }
    }
    return {low, false};
}

bool OptionalIndex::contains(std::uint32_t row) const noexcept {
    const std::uint32_t b = row >> 16;
    if (b >= m_meta->size()) return false;
    const OptionalBlockMeta& m = (*m_meta)[b];
    const auto pos = static_cast<std::uint16_t>(row & 0xFFFF);
    // The low 6 bits of row and pos agree because a block's size is a multiple of 64.
    if (m.dense) return (dense_word(block_bytes(m), pos >> 6).bits >> (row & 63)) & 1;
    return sparse_search(m, pos).second;
}

std::uint32_t OptionalIndex::rank(std::uint32_t row) const noexcept {
    if (row >= m_num_rows) return m_num_non_null_rows;
    const OptionalBlockMeta& m = (*m_meta)[row >> 16];
    const auto pos = static_cast<std::uint16_t>(row & 0xFFFF);
    if (m.dense) {
        const DenseWord w = dense_word(block_bytes(m), pos >> 6);
        // Keeps only the bits below the row, so the row itself is not counted. With a word rank of
        // 7, bits 1011 and the row at bit 3, two bits remain and the rank in the block is 9; at
        // bit 0 the mask is empty.
        const std::uint64_t below = w.bits & ((std::uint64_t{1} << (row & 63)) - 1);
        return m.rank_at_block_start + w.rank + static_cast<std::uint32_t>(std::popcount(below));
    }
    return m.rank_at_block_start + sparse_search(m, pos).first;
}

// Does contains and rank in one lookup; the result for a row with a value is that value's position
// among the non-null rows.
std::optional<std::uint32_t> OptionalIndex::rank_if_exists(std::uint32_t row) const noexcept {
    const std::uint32_t b = row >> 16;
    if (b >= m_meta->size()) return std::nullopt;
    const OptionalBlockMeta& m = (*m_meta)[b];
    const auto pos = static_cast<std::uint16_t>(row & 0xFFFF);
    if (m.dense) {
        const DenseWord w = dense_word(block_bytes(m), pos >> 6);
        if (((w.bits >> (row & 63)) & 1) == 0) return std::nullopt;
        const std::uint64_t below = w.bits & ((std::uint64_t{1} << (row & 63)) - 1);
        return m.rank_at_block_start + w.rank + static_cast<std::uint32_t>(std::popcount(below));
    }
    const auto [at, found] = sparse_search(m, pos);
    if (!found) return std::nullopt;
    return m.rank_at_block_start + at;
}

std::vector<std::uint32_t> OptionalIndex::ranks(std::uint32_t first_row, std::uint32_t end_row) const {
    std::vector<std::uint32_t> out;
    if (end_row > first_row) out.reserve(end_row - first_row);
    // Looks each row up separately; rows past the end yield the total count, and an empty or
    // reversed range yields nothing.
    for (std::uint32_t r = first_row; r < end_row; ++r) out.push_back(rank(r));
    return out;
}

OptionalSelectCursor OptionalIndex::select_cursor() const noexcept { return OptionalSelectCursor(*this); }

// Inverse of rank: returns the row that has exactly rank non-null rows before it. The saved block
// and word are only moved forward, which is why ranks must not decrease between calls.
std::uint32_t OptionalSelectCursor::select(std::uint32_t rank) noexcept {
    const auto& meta = *m_index.m_meta;
    FENDRA_CHECK(rank < m_index.m_num_non_null_rows, "assertion failed: rank < num_non_null_rows");
    if (!m_positioned || rank >= m_next_block_start_rank) {
        // Moves on while the next block starts at or below the rank. An empty block shares its
        // start rank with the block after it, so it is passed over: with starts 0, 3, 3, rank 3
        // goes from block 0 to block 2.
        std::uint32_t b = m_block_id;
        while (b + 1 < meta.size() && meta[b + 1].rank_at_block_start <= rank) ++b;
        m_block_id = b;
        m_block_start_rank = meta[b].rank_at_block_start;
        // After the last block the limit is the largest u32, which no valid rank reaches.
        m_next_block_start_rank = b + 1 < meta.size() ? meta[b + 1].rank_at_block_start : 0xFFFFFFFFu;
        m_block_row_offset = b * kRowsPerOptionalBlock;
        // The word position belongs to the previous block and must restart with the new one.
        m_word = 0;
        m_positioned = true;
    }
    const OptionalBlockMeta& m = meta[m_block_id];
    const std::uint8_t* block = m_index.block_bytes(m);
    const std::uint32_t r = rank - m_block_start_rank;
    if (!m.dense) return load_u16_le(block + 2 * r) + m_block_row_offset;
    // Last word whose stored rank is <= r, from the current word on.
    while (m_word + 1 < kWordsPerBlock && dense_word(block, m_word + 1).rank <= r) ++m_word;
    const DenseWord w = dense_word(block, m_word);
    std::uint64_t bits = w.bits;
    // Drops the lowest set bit once per rank still to skip, leaving the wanted row as the lowest
    // bit. In word 2 with rank 5 and bits 10100, r = 6 drops bit 2; bit 4 remains, so the row is 2
    // * 64 + 4 = 132 within the block.
    for (std::uint32_t k = w.rank; k < r; ++k) bits &= bits - 1;
    return m_word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits)) + m_block_row_offset;
}

}  // namespace fendra::columnar
