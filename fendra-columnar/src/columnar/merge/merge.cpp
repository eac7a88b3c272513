/*
 * Merges the columns of several columnar inputs into one output, following a stacked or shuffled
 * row order. Columns are grouped by name and type category, and each group is then opened,
 * stripped of columns that contribute no values, given one type, coerced to it and written before
 * the next group starts. Within a group, slot i belongs to input i throughout, and an empty slot
 * stands for an input without values there. Indexes are merged first, and the merged values are
 * then streamed through them to the codecs.
 */
#include "fendra-columnar/src/columnar/merge/merge.hpp"

#include <map>
#include <optional>
#include <set>

#include "fendra-columnar/src/column_index/merge/merge.hpp"
#include "fendra-columnar/src/column_values/merge.hpp"
#include "fendra-columnar/src/column_values/typed_column.hpp"
#include "fendra-columnar/src/columnar/column_body.hpp"
#include "fendra-columnar/src/columnar/merge/merge_dict_column.hpp"
#include "fendra-columnar/src/columnar/serializer.hpp"
#include "fendra-common/src/fatal.hpp"
#include "fendra-common/src/try.hpp"

namespace fendra::columnar {
namespace {

// Both vectors have one slot per input: handles are filled while grouping, columns when the group
// is opened. An input can have a handle and still no column, if its values all vanish in the
// merge.
struct ColumnGroup {
    std::optional<ColumnType> required_type;
    std::vector<std::optional<ColumnHandle>> handles;
    std::vector<std::optional<TypedColumn>> columns;
};

using GroupKey = std::pair<std::string, ColumnTypeCategory>;

const DictionaryColumn* dictionary_of(const TypedColumn& c) {
    if (const auto* s = std::get_if<StrColumn>(&c)) return s;
    if (const auto* b = std::get_if<BytesColumn>(&c)) return b;
    return nullptr;
}

// A dictionary column keeps its row index on its ordinals, not on itself. The result refers into
// c, so c must outlive it.
const ColumnIndex& index_of(const TypedColumn& c) {
    return std::visit(
        [](const auto& col) -> const ColumnIndex& {
            if constexpr (std::is_base_of_v<DictionaryColumn, std::decay_t<decltype(col)>>) {
                return col.ordinals.index();
            } else {
                return col.index();
            }
        },
        c);
}

std::uint32_t value_count_of(const TypedColumn& c) {
    return std::visit(
        [](const auto& col) -> std::uint32_t {
            if constexpr (std::is_base_of_v<DictionaryColumn, std::decay_t<decltype(col)>>) {
                return col.ordinals.values()->val_count();
            } else {
                return col.values()->val_count();
            }
        },
        c);
}

IoResult<std::map<GroupKey, ColumnGroup>> group_columns(
    std::span<const ColumnarReader> readers, std::span<const std::pair<std::string, ColumnType>> required) {
    // The ordered map sorts groups by name, then category, and merge_columnar writes them in that
    // order.
    std::map<GroupKey, ColumnGroup> groups;
    auto group = [&](const std::string& name, ColumnType type) -> ColumnGroup& {
        ColumnGroup& g = groups[{name, column_type_category(type)}];
        if (g.handles.empty()) g.handles.resize(readers.size());
        return g;
    };
    // Required columns go first so that their groups exist even when no input has them. Repeating
    // the same name and type is accepted; two types for one name and category are an error.
    for (const auto& [name, type] : required) {
        ColumnGroup& g = group(name, type);
        if (!g.required_type) g.required_type = type;
        else if (*g.required_type != type)
            return std::unexpected(
                IoError::invalid_input("Required column conflicts with another required column of the same type category."));
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
        for (auto& [name, handle] : TRY(readers[i].list_columns())) {
            const ColumnType type = handle.column_type();
            // Inputs may disagree on the exact type within a category. Their handles still meet in
            // one group, and the type is settled later.
            group(name, type).handles[i] = std::move(handle);
        }
    }
    return groups;
}

// Tells whether an input's column adds no value to the merge, so that it influences neither the
// merged type nor whether the column is written at all. Without an alive bitset for the input,
// only a column that holds no values counts as empty.
bool becomes_empty(const TypedColumn& column, std::size_t input, const MergeOrder& order) {
    if (value_count_of(column) == 0) return true;
    const auto* shuffled = std::get_if<ShuffledOrder>(&order);
    if (!shuffled || !shuffled->alive_bitsets[input]) return false;
    const AliveBitSet& alive = *shuffled->alive_bitsets[input];
    const auto& v = index_of(column).variant();
    if (std::holds_alternative<ColumnIndex::Empty>(v)) return true;
    // Every row of a full index has a value, so one surviving row is enough to keep the column.
    if (std::holds_alternative<ColumnIndex::Full>(v)) return alive.num_alive_docs() == 0;
    if (const auto* optional = std::get_if<OptionalIndex>(&v)) {
        OptionalSelectCursor cursor = optional->select_cursor();
        // Only rows that hold a value matter, and the scan stops at the first one still alive.
        for (std::uint32_t k = 0; k < optional->num_non_null_rows(); ++k)
            if (alive.is_alive(cursor.select(k))) return false;
        return true;
    }
    const auto& starts = *std::get<MultiValueIndex>(v).start_index_column;
    // There is one more start offset than there are rows, and equal neighbours mean a row without
    // values. Offsets 0, 2, 2, 5 describe three rows, of which row 1 is empty.
    const std::uint32_t docs = starts.val_count() - 1;
    for (std::uint32_t d = 0; d < docs; ++d)
        if (starts.get_val(d) != starts.get_val(d + 1) && alive.is_alive(d)) return false;
    return true;
}

template <typename T>
std::pair<T, T> min_max(const TypedColumn& c) {
    const auto& col = std::get<Column<T>>(c);
    return {col.values()->min_val(), col.values()->max_val()};
}

// A required type wins, then a type shared by all remaining columns. Otherwise the numerical types
// are reconciled from value bounds. The caller skips groups with neither a column nor a required
// type, so there is always something to decide from. Deletions are not considered here: bounds
// cover each column's stored values.
ColumnType merged_column_type(const ColumnGroup& group) {
    if (group.required_type) return *group.required_type;
    std::set<ColumnType> types;
    for (const auto& c : group.columns)
        if (c) types.insert(typed_column_type(*c));
    if (types.size() == 1) return *types.begin();
    CompatibleNumericalTypes compatible;
    for (const auto& c : group.columns) {
        if (!c) continue;
        const ColumnType type = typed_column_type(*c);
        FENDRA_CHECK(numerical_type_of(type).has_value(), "All columns re required to be numerical");
        if (type == ColumnType::I64) {
            // The two extremes stand for the whole column. An I64 column spanning -5 to 10 beside
            // a U64 column spanning 0 to 7 submits -5, 10, 0 and 7.
            const auto [lo, hi] = min_max<std::int64_t>(*c);
            (void)compatible.accept(NumericalValue::from_i64(lo));
            (void)compatible.accept(NumericalValue::from_i64(hi));
        } else if (type == ColumnType::U64) {
            const auto [lo, hi] = min_max<std::uint64_t>(*c);
            (void)compatible.accept(NumericalValue::from_u64(lo));
            (void)compatible.accept(NumericalValue::from_u64(hi));
        } else {
            (void)compatible.accept(NumericalValue::from_f64(0.0));
        }
    }
    return column_type_of(compatible.resolve());
}

std::optional<NumericalColumn> as_numerical(TypedColumn c) {
    if (auto* i = std::get_if<Column<std::int64_t>>(&c)) return NumericalColumn(std::move(*i));
    if (auto* u = std::get_if<Column<std::uint64_t>>(&c)) return NumericalColumn(std::move(*u));
    if (auto* f = std::get_if<Column<double>>(&c)) return NumericalColumn(std::move(*f));
    return std::nullopt;
}

// Converts the columns whose type differs from the merged one, and leaves matching columns and
// empty slots alone. Only numerical targets can be converted to; any other mismatch is an error.
IoResult<void> coerce_group(ColumnType merged, ColumnGroup& group) {
    const auto numerical = numerical_type_of(merged);
    for (auto& slot : group.columns) {
        if (!slot) continue;
        const ColumnType type = typed_column_type(*slot);
        if (type == merged) continue;
        if (!numerical) {
            return std::unexpected(IoError::invalid_input("Cannot coerce column of type `" +
                                                          std::string(column_type_name(type)) + "` to `" +
                                                          std::string(column_type_name(merged)) + "`"));
        }
        // The column is moved out of its slot, so after a failure below the group must not be
        // used; the error ends the merge.
        auto source = as_numerical(std::move(*slot));
        auto coerced = source ? coerce_numerical(std::move(*source), *numerical) : std::nullopt;
        if (!coerced) return std::unexpected(IoError::invalid_input(""));
        slot = std::visit([](auto&& c) { return TypedColumn(std::move(c)); }, std::move(*coerced));
    }
    return {};
}

template <typename T>
ColumnValuesPtr<std::uint64_t> stored_values(const TypedColumn& c) {
    return to_u64_view<T>(std::get<Column<T>>(c).values());
}

ColumnValuesPtr<std::uint64_t> u64_values_of(const TypedColumn& c) {
    switch (typed_column_type(c)) {
        case ColumnType::I64: return stored_values<std::int64_t>(c);
        case ColumnType::U64: return stored_values<std::uint64_t>(c);
        case ColumnType::F64: return stored_values<double>(c);
        case ColumnType::Bool: return stored_values<bool>(c);
        case ColumnType::DateTime: return stored_values<DateTime>(c);
        // IpAddr, Str and Bytes have their own branches in write_group and must not be passed
        // here.
        default: fatal("internal error: entered unreachable code");
    }
}

IoError value_outside_input() { return IoError::invalid_data("columnar merge: a value row lies outside its input"); }

IoResult<void> write_group(ColumnType type, const ColumnGroup& group, std::span<const std::uint32_t> row_counts,
                           const MergeOrder& order, std::vector<std::uint8_t>& out) {
    std::vector<ColumnIndex> indexes;
    indexes.reserve(group.columns.size());
    for (std::size_t i = 0; i < group.columns.size(); ++i) {
        if (group.columns[i]) indexes.push_back(index_of(*group.columns[i]));
        else indexes.emplace_back(ColumnIndex::Empty{row_counts[i]});
    }
    const ColumnIndexPlan plan = merge_column_indexes(indexes, order);
    if (type == ColumnType::Str || type == ColumnType::Bytes) {
        std::vector<const DictionaryColumn*> sources;
        for (const auto& c : group.columns) sources.push_back(c ? dictionary_of(*c) : nullptr);
        // The dictionary merge receives the plan and out and takes over the whole body, so the
        // index must not be written before this branch.
        return merge_dict_column(plan, sources, order, out);
    }
    const std::uint32_t index_len = TRY(serialize_column_index(plan, out));
    if (type == ColumnType::IpAddr) {
        std::vector<ColumnValuesPtr<Ipv6Addr>> values;
        for (const auto& c : group.columns) values.push_back(c ? std::get<Column<Ipv6Addr>>(*c).values() : nullptr);
        const MergedColumnValues<Ipv6Addr> merged(indexes, values, order);
        const IpPass pass = [&merged](const std::function<void(const Ipv6Addr&)>& sink) { merged.for_each(sink); };
        TRY(serialize_u128_column_values(pass, out));
        if (merged.out_of_bounds() > 0) return std::unexpected(value_outside_input());
    } else {
        std::vector<ColumnValuesPtr<std::uint64_t>> values;
        for (const auto& c : group.columns) values.push_back(c ? u64_values_of(*c) : nullptr);
        const MergedColumnValues<std::uint64_t> merged(indexes, values, order);
        // The lambda holds a reference to merged and may run more than once, since the u64 writer
        // makes one pass to choose a codec and another to write.
        const U64Pass pass = [&merged](const std::function<void(std::uint64_t)>& sink) { merged.for_each(sink); };
        TRY(serialize_u64_column_values(pass, kValueCodecs, out));
        // Checked after serialization because that is what drives the passes over the merged
        // values. By then out already holds bytes of this column, and the error makes
        // merge_columnar stop.
        if (merged.out_of_bounds() > 0) return std::unexpected(value_outside_input());
    }
    append_u32_le(out, index_len);
    return {};
}

// Verifies the order against the inputs before any column is opened, since later code indexes
// bitsets by input without checking. For a shuffled order, each address must name an existing
// input and a row below that input's row count.
void check_order(const MergeOrder& order, std::span<const std::uint32_t> row_counts) {
    if (const auto* stacked = std::get_if<StackedOrder>(&order)) {
        FENDRA_CHECK(stacked->cumulated_row_counts.size() == row_counts.size(),
                     "assertion failed: one cumulated row count per input");
        return;
    }
    const auto& shuffled = std::get<ShuffledOrder>(order);
    FENDRA_CHECK(shuffled.alive_bitsets.size() == row_counts.size(), "assertion failed: one alive bitset slot per input");
    for (const RowAddress& a : shuffled.new_to_old_rows) {
        FENDRA_CHECK(a.segment_ord < row_counts.size() && a.row_id < row_counts[a.segment_ord],
                     "assertion failed: row address inside the inputs");
    }
}

}  // namespace

IoResult<void> merge_columnar(std::span<const ColumnarReader> readers,
                              std::span<const std::pair<std::string, ColumnType>> required_columns, MergeOrder order,
                              sstable::ByteSink& output) {
    ColumnarSerializer serializer(output);
    std::vector<std::uint32_t> row_counts;
    row_counts.reserve(readers.size());
    for (const ColumnarReader& r : readers) row_counts.push_back(r.num_rows());
    check_order(order, row_counts);
    auto groups = TRY(group_columns(readers, required_columns));
    for (auto& [key, group] : groups) {
        group.columns.resize(group.handles.size());
        bool any = false;
        for (std::size_t i = 0; i < group.handles.size(); ++i) {
            if (!group.handles[i]) continue;
            TypedColumn column = TRY(group.handles[i]->open());
            if (becomes_empty(column, i, order)) continue;
            group.columns[i] = std::move(column);
            any = true;
        }
        // A group without values is left out unless it was required, in which case it is written
        // with every slot empty.
        if (!any && !group.required_type) continue;
        // The type is chosen only after empty columns are dropped, and coercion must precede
        // write_group, which reads every column as this one type.
        const ColumnType type = merged_column_type(group);
        TRY(coerce_group(type, group));
        const auto& name = key.first;
        auto& out = serializer.start_column(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()), type);
        TRY(write_group(type, group, row_counts, order, out));
        TRY(serializer.finish_column());
        // Releases the group's columns and handles before the next group is opened, so opened
        // columns do not pile up over the merge.
        group.columns.clear();
        group.handles.clear();
    }
    // The row count comes from the merge order rather than from the sum of the inputs, since a
    // shuffled order can leave rows out.
    return std::move(serializer).finish(merge_order_num_rows(order));
}

}  // namespace fendra::columnar
