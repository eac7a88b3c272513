// Stacked merges: the inputs' rows follow one another, so each input's rows are shifted by the rows before it and
// each input's start offsets by the values before it.
#include <algorithm>

#include "fendra-columnar/src/column_index/merge/merge.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra::columnar::detail {

ColumnIndexPlan stacked_plan(std::span<const ColumnIndex> indexes, const StackedOrder& order) {
    // The passes below look up the start and row count of every input by its position, so each
    // index needs its entry.
    FENDRA_CHECK(order.cumulated_row_counts.size() >= indexes.size(),
                 "assertion failed: one cumulated row count per input");
    Cardinality cardinality = Cardinality::Full;
    // One input with a higher cardinality lifts the whole merged column; the passes then express
    // the lower ones in that form.
    for (const ColumnIndex& index : indexes) cardinality = std::max(cardinality, own_cardinality(index));
    const StackedOrder* o = &order;
    switch (cardinality) {
        case Cardinality::Full: return {ColumnIndexPlan::Full{}};
        case Cardinality::Optional: {
            // Yields merged rows in ascending order because inputs are visited in stacking order
            // and each yields its own rows ascending. An input of 3 rows followed by one with
            // values in rows 0 and 2 gives 3 and 5 for the latter.
            U32Pass rows = [indexes, o](const std::function<void(std::uint32_t)>& sink) {
                for (std::size_t i = 0; i < indexes.size(); ++i) {
                    const std::uint32_t start = o->start_of(i);
                    const auto& v = indexes[i].variant();
                    if (std::holds_alternative<ColumnIndex::Full>(v)) {
                        const std::uint32_t n = o->rows_of(i);
                        for (std::uint32_t r = 0; r < n; ++r) sink(start + r);
                    } else if (const auto* optional = std::get_if<OptionalIndex>(&v)) {
                        // A select cursor only moves forward, so every run of the pass takes a new
                        // one per input.
                        OptionalSelectCursor cursor = optional->select_cursor();
                        for (std::uint32_t k = 0; k < optional->num_non_null_rows(); ++k) sink(start + cursor.select(k));
                    } else {
                        // An Empty input yields no row, yet its rows still move the start of the
                        // inputs after it. A multivalued input would have made the merged
                        // cardinality Multivalued, so it cannot belong here.
                        FENDRA_CHECK(!std::holds_alternative<MultiValueIndex>(v),
                                     "No multivalued index is allowed when stacking column index");
                    }
                }
            };
            return {ColumnIndexPlan::Optional{std::move(rows), order.num_rows()}};
        }
        case Cardinality::Multivalued: {
            U32Pass offsets = [indexes, o](const std::function<void(std::uint32_t)>& sink) {
                // shift is the number of values in the inputs before the current one, and last is
                // the latest offset sent. Offsets 0, 2, 3 followed by 0, 1, 4 become 0, 2, 3, 4,
                // 7: the second input is shifted by 3 and loses its leading 0.
                std::uint32_t shift = 0;
                std::uint32_t last = 0;
                for (std::size_t i = 0; i < indexes.size(); ++i) {
                    bool first = true;
                    start_offsets_of(indexes[i], o->rows_of(i), [&](std::uint32_t v) {
                        // Every input after the first drops its leading 0: it is the previous input's last offset.
                        if (first && i > 0) {
                            first = false;
                            return;
                        }
                        first = false;
                        last = shift + v;
                        sink(last);
                    });
                    // Updated only after the input is finished, because its offsets all need the
                    // same shift.
                    shift = last;
                }
            };
            return {ColumnIndexPlan::Multivalued{std::move(offsets)}};
        }
    }
    return {ColumnIndexPlan::Full{}};
}

}  // namespace fendra::columnar::detail
