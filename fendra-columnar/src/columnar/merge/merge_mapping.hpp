#pragma once
// Where each row of a merged segment comes from. Stacked: the inputs' rows one after another, nothing deleted, order
// kept inside each input; input i owns merged rows [cumulated[i - 1], cumulated[i]). Shuffled: one address (input,
// row) per merged row in merged order, with each input's alive set (none for an input without deletes); deleted
// rows appear in no address.
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "fendra-common/src/alive_bitset.hpp"

namespace fendra::columnar {

class ColumnarReader;

struct RowAddress {
    std::uint32_t segment_ord = 0;
    std::uint32_t row_id = 0;
    friend bool operator==(const RowAddress&, const RowAddress&) = default;
};

struct StackedOrder {
    std::vector<std::uint32_t> cumulated_row_counts;
    [[nodiscard]] std::uint32_t num_rows() const noexcept {
        return cumulated_row_counts.empty() ? 0 : cumulated_row_counts.back();
    }
    // Merged rows of input i.
    [[nodiscard]] std::uint32_t start_of(std::size_t i) const noexcept { return i == 0 ? 0 : cumulated_row_counts[i - 1]; }
    [[nodiscard]] std::uint32_t rows_of(std::size_t i) const noexcept {
        const std::uint32_t start = start_of(i), end = cumulated_row_counts[i];
        return end > start ? end - start : 0;
    }
};

struct ShuffledOrder {
    std::vector<RowAddress> new_to_old_rows;
    std::vector<std::optional<AliveBitSet>> alive_bitsets;  // one per input
    [[nodiscard]] std::uint32_t num_rows() const noexcept { return static_cast<std::uint32_t>(new_to_old_rows.size()); }
};

using MergeOrder = std::variant<StackedOrder, ShuffledOrder>;

[[nodiscard]] inline std::uint32_t merge_order_num_rows(const MergeOrder& order) noexcept {
    return std::visit([](const auto& o) { return o.num_rows(); }, order);
}

// The running (wrapping) sum of the readers' row counts.
[[nodiscard]] StackedOrder stacked_order(std::span<const ColumnarReader> readers);

}  // namespace fendra::columnar
