/*
 * Chooses how merged rows are described and supplies the pieces both kinds of merge use. The
 * order's variant selects the stacked or the shuffled plan; both start from the inputs' own
 * cardinalities, and the stacked one also reads their start offsets in one common form, whatever
 * the index kind.
 */
#include "fendra-columnar/src/column_index/merge/merge.hpp"

#include "fendra-columnar/src/columnar/reader.hpp"

namespace fendra::columnar {

// The enum's order matters to callers, which combine results with std::max: an Empty index without
// rows gives the lowest value and so never raises the merged cardinality.
Cardinality own_cardinality(const ColumnIndex& index) noexcept {
    const auto& v = index.variant();
    if (const auto* empty = std::get_if<ColumnIndex::Empty>(&v))
        return empty->num_docs == 0 ? Cardinality::Full : Cardinality::Optional;
    if (std::holds_alternative<ColumnIndex::Full>(v)) return Cardinality::Full;
    if (std::holds_alternative<OptionalIndex>(v)) return Cardinality::Optional;
    return Cardinality::Multivalued;
}

void start_offsets_of(const ColumnIndex& index, std::uint32_t num_rows, const std::function<void(std::uint32_t)>& sink) {
    const auto& v = index.variant();
    if (std::holds_alternative<ColumnIndex::Empty>(v)) {
        // The counter is 64 bits wide because r <= num_rows would hold forever in 32 bits if
        // num_rows were 2^32 - 1.
        for (std::uint64_t r = 0; r <= num_rows; ++r) sink(0);
    } else if (std::holds_alternative<ColumnIndex::Full>(v)) {
        for (std::uint64_t r = 0; r <= num_rows; ++r) sink(static_cast<std::uint32_t>(r));
    } else if (const auto* optional = std::get_if<OptionalIndex>(&v)) {
        // Walks the non-null rows alongside, so each rank costs a step instead of a lookup.
        const std::uint32_t non_null = optional->num_non_null_rows();
        OptionalSelectCursor cursor = optional->select_cursor();
        std::uint32_t rank = 0;
        // The all-ones sentinel is wider than a u32 row, so r never matches it once the non-null
        // rows run out. With values in rows 1 and 3 of 4, the sink gets 0, 0, 1, 1 and then the
        // closing 2.
        std::uint64_t next = non_null > 0 ? cursor.select(0) : ~std::uint64_t{0};
        for (std::uint32_t r = 0; r < num_rows; ++r) {
            sink(rank);
            if (r == next) {
                ++rank;
                next = rank < non_null ? cursor.select(rank) : ~std::uint64_t{0};
            }
        }
        sink(non_null);
    } else {
        const auto& starts = *std::get<MultiValueIndex>(v).start_index_column;
        const std::uint32_t count = starts.val_count();
        for (std::uint32_t r = 0; r < count; ++r) sink(starts.get_val(r));
    }
}

ColumnIndexPlan merge_column_indexes(std::span<const ColumnIndex> indexes, const MergeOrder& order) {
    if (const auto* stacked = std::get_if<StackedOrder>(&order)) return detail::stacked_plan(indexes, *stacked);
    return detail::shuffled_plan(indexes, std::get<ShuffledOrder>(order));
}

StackedOrder stacked_order(std::span<const ColumnarReader> readers) {
    StackedOrder order;
    order.cumulated_row_counts.reserve(readers.size());
    std::uint32_t sum = 0;
    for (const ColumnarReader& reader : readers) {
        // Entries are end rows: inputs of 3 and 5 rows give 3, 8.
        sum += reader.num_rows();
        order.cumulated_row_counts.push_back(sum);
    }
    return order;
}

}  // namespace fendra::columnar
