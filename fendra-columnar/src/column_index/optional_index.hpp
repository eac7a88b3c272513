#pragma once
// The optional column index: which rows (docs) have a value, in blocks of 65536 rows.
//
// Layout (little-endian):
//   num_rows     VInt (1..5 bytes)
//   block data   the stored blocks in ascending block id: dense = 1024 words x (u64 bits + u16 rank of the earlier
//                words) = 10240 bytes; sparse = the in-block positions as u16, ascending, 2 bytes each
//   metadata     u32 per stored block: bits 0..15 block id, bits 16..31 non-null rows - 1
//   block count  u16
// Only blocks with at least one non-null row are stored; a block of 5120 or more rows is dense (at 5120 both forms take
// 10240 bytes). The kind and the byte offset of a block are derived from the counts, never stored.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fendra-common/src/io_error.hpp"
#include "fendra-common/src/shared_bytes.hpp"

namespace fendra::columnar {

constexpr std::uint32_t kRowsPerOptionalBlock = 65536;
constexpr std::uint32_t kDenseBlockMinRows = 5120;
constexpr std::uint32_t kDenseBlockBytes = 10240;

struct OptionalBlockMeta {
    bool dense = false;
    std::uint16_t sparse_len = 0;
    std::uint32_t rank_at_block_start = 0;
    std::uint32_t block_byte_offset = 0;
};

class OptionalSelectCursor;

// One pass over a restartable sequence of u32 (rows or offsets): calls the sink with every value, in order. Every
// pass yields the same values.
using U32Pass = std::function<void(const std::function<void(std::uint32_t)>&)>;

template <typename Range>
[[nodiscard]] U32Pass pass_over_u32(const Range& values) {
    return [&values](const std::function<void(std::uint32_t)>& sink) {
        for (const auto& v : values) sink(static_cast<std::uint32_t>(v));
    };
}

class OptionalIndex {
public:
    [[nodiscard]] static IoResult<OptionalIndex> open(SharedBytes bytes);

    [[nodiscard]] std::uint32_t num_rows() const noexcept { return m_num_rows; }
    [[nodiscard]] std::uint32_t num_non_null_rows() const noexcept { return m_num_non_null_rows; }
    [[nodiscard]] bool contains(std::uint32_t row) const noexcept;
    // Non-null rows below row (num_non_null_rows for row >= num_rows).
    [[nodiscard]] std::uint32_t rank(std::uint32_t row) const noexcept;
    [[nodiscard]] std::optional<std::uint32_t> rank_if_exists(std::uint32_t row) const noexcept;
    // rank(r) for each r of [first_row, end_row).
    [[nodiscard]] std::vector<std::uint32_t> ranks(std::uint32_t first_row, std::uint32_t end_row) const;
    [[nodiscard]] OptionalSelectCursor select_cursor() const noexcept;
    [[nodiscard]] std::size_t num_blocks() const noexcept { return m_meta->size(); }
    [[nodiscard]] const OptionalBlockMeta& block_meta(std::size_t block) const noexcept { return (*m_meta)[block]; }

private:
    friend class OptionalSelectCursor;

// One pass over a restartable sequence of u32 (rows or offsets): calls the sink with every value, in order. Every
// pass yields the same values.
using U32Pass = std::function<void(const std::function<void(std::uint32_t)>&)>;

template <typename Range>
[[nodiscard]] U32Pass pass_over_u32(const Range& values) {
    return [&values](const std::function<void(std::uint32_t)>& sink) {
        for (const auto& v : values) sink(static_cast<std::uint32_t>(v));
    };
}
    [[nodiscard]] const std::uint8_t* block_bytes(const OptionalBlockMeta& m) const noexcept {
        return m_data.data() + m.block_byte_offset;
    }
    // Insertion point of pos among a sparse block's positions, and whether it was found.
    [[nodiscard]] std::pair<std::uint32_t, bool> sparse_search(const OptionalBlockMeta& m, std::uint16_t pos) const noexcept;

    SharedBytes m_data;
    std::shared_ptr<const std::vector<OptionalBlockMeta>> m_meta;
    std::uint32_t m_num_rows = 0;
    std::uint32_t m_num_non_null_rows = 0;
};

// Forward-only select: ranks given to one cursor never decrease and stay below num_non_null_rows.
class OptionalSelectCursor {
public:
    explicit OptionalSelectCursor(const OptionalIndex& index) noexcept : m_index(index) {}
    [[nodiscard]] std::uint32_t select(std::uint32_t rank) noexcept;

private:
    const OptionalIndex& m_index;
    std::uint32_t m_next_block_start_rank = 0;
    std::uint32_t m_block_row_offset = 0;
    std::uint32_t m_block_start_rank = 0;
    std::uint32_t m_block_id = 0;
    std::uint32_t m_word = 0;
    bool m_positioned = false;
};

// Appends the index of the ascending rows (all below num_rows) to out.
void serialize_optional_index(std::span<const std::uint32_t> non_null_rows, std::uint32_t num_rows,
                              std::vector<std::uint8_t>& out);
// The same from one pass over the rows (a merge's rows, computed on the fly).
void serialize_optional_index(const U32Pass& non_null_rows, std::uint32_t num_rows, std::vector<std::uint8_t>& out);

}  // namespace fendra::columnar
