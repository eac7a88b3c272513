// Shuffled merges: merged rows come from any input in any order, so every merged row asks its source index how
// many values it has. The cardinality of an input with deletes is decided by its alive rows alone.
#include <algorithm>

#include "fendra-columnar/src/column_index/merge/merge.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra::columnar::detail {
namespace {

// An end at or below the start counts as no value, which keeps the unsigned subtraction from
// wrapping.
std::uint32_t values_at(const ColumnIndex& index, std::uint32_t row) {
    const RowRange r = index.value_row_range(row);
    return r.end > r.start ? r.end - r.start : 0;
}

const ColumnIndex& source(std::span<const ColumnIndex> indexes, const RowAddress& address) {
    FENDRA_CHECK(address.segment_ord < indexes.size(), "index out of bounds: segment ordinal past the inputs");
    return indexes[address.segment_ord];
}

// Scans the alive rows and keeps the highest cardinality they need: a row without a value needs
// Optional, one value fits Full, more need Multivalued. With no alive row the result is Full.
Cardinality alive_cardinality(const ColumnIndex& index, const AliveBitSet& alive) {
    const auto& v = index.variant();
    if (std::holds_alternative<ColumnIndex::Full>(v)) return Cardinality::Full;
    if (const auto* empty = std::get_if<ColumnIndex::Empty>(&v); empty && empty->num_docs == 0) return Cardinality::Full;
    const Cardinality cap = own_cardinality(index);
    Cardinality detected = Cardinality::Full;
    auto it = alive.iter_alive();
    while (const auto doc = it.next()) {
        const std::uint32_t n = values_at(index, *doc);
        const Cardinality c = n == 0 ? Cardinality::Optional : n == 1 ? Cardinality::Full : Cardinality::Multivalued;
        detected = std::max(detected, c);
        // No row can push the result past the index's own cardinality, so the scan ends once that
        // is reached. An optional index stops at its first alive row without a value.
        if (detected >= cap) return cap;
    }
    return detected;
}

}  // namespace

ColumnIndexPlan shuffled_plan(std::span<const ColumnIndex> indexes, const ShuffledOrder& order) {
    Cardinality cardinality = Cardinality::Full;
    const std::size_t pairs = std::min(indexes.size(), order.alive_bitsets.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        const auto& alive = order.alive_bitsets[i];
        const Cardinality c = alive ? alive_cardinality(indexes[i], *alive) : own_cardinality(indexes[i]);
        // Multivalued is the highest cardinality, so the remaining inputs cannot change the
        // outcome.
        if (c == Cardinality::Multivalued) {
            cardinality = c;
            break;
        }
        cardinality = std::max(cardinality, c);
    }
    // The passes run after this function returns. They hold a pointer to the caller's order and a
    // span over the caller's indexes, not copies.
    const ShuffledOrder* o = &order;
    switch (cardinality) {
        case Cardinality::Full: return {ColumnIndexPlan::Full{}};
        case Cardinality::Optional: {
            U32Pass rows = [indexes, o](const std::function<void(std::uint32_t)>& sink) {
                std::uint32_t merged = 0;
                for (const RowAddress& a : o->new_to_old_rows) {
                    if (values_at(source(indexes, a), a.row_id) > 0) sink(merged);
                    // Counts rows without a value too, since the sink takes merged row numbers. If
                    // the merged rows hold 1, 0 and 1 values, it gets 0 and 2.
                    ++merged;
                }
            };
            return {ColumnIndexPlan::Optional{std::move(rows), order.num_rows()}};
        }
        case Cardinality::Multivalued: {
            U32Pass offsets = [indexes, o](const std::function<void(std::uint32_t)>& sink) {
                // Local to the pass, so a rerun starts from 0 again. Rows holding 2, 0 and 1
                // values give 0, 2, 2, 3: the leading 0 plus one running total per merged row.
                std::uint32_t total = 0;
                sink(0);
                for (const RowAddress& a : o->new_to_old_rows) {
                    total += values_at(source(indexes, a), a.row_id);
                    sink(total);
                }
            };
            return {ColumnIndexPlan::Multivalued{std::move(offsets)}};
        }
    }
    return {ColumnIndexPlan::Full{}};
}

}  // namespace fendra::columnar::detail
