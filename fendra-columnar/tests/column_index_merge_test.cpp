// Merged column indexes and merged values: cardinality and rows for stacked and shuffled orders, with deletes.
#include "fendra-columnar/src/column_index/merge/merge.hpp"

#include <gtest/gtest.h>

#include "fendra-columnar/src/column_values/merge.hpp"
#include "fendra-columnar/tests/test_util.hpp"

namespace fendra::columnar {
namespace {

using Rows = std::vector<std::uint32_t>;

// The leading 1 is the cardinality byte that open_column_index reads first. rows lists the
// non-null rows in ascending order, and n counts the null ones too.
ColumnIndex optional_index(const Rows& rows, std::uint32_t n) {
    std::vector<std::uint8_t> bytes{1};
    serialize_optional_index(std::span<const std::uint32_t>(rows), n, bytes);
    return MUST(open_column_index(SharedBytes::from_vector(std::move(bytes))));
}

// The leading 2 marks a multivalued index. offsets has one entry more than there are rows and
// starts at 0: {0, 2, 2, 3} is three rows with 2, 0 and 1 values.
ColumnIndex multi_index(const Rows& offsets) {
    std::vector<std::uint8_t> bytes{2};
    MUST(serialize_multivalued_index(offsets, bytes));
    return MUST(open_column_index(SharedBytes::from_vector(std::move(bytes))));
}

// Full carries no row count, unlike Empty{n}, so a merge has to learn the number of rows from the
// order.
ColumnIndex full() { return ColumnIndex(ColumnIndex::Full{}); }

// Rows not listed count as deleted, and an empty list means that no row of the input survives.
AliveBitSet alive(std::uint32_t n, const Rows& rows) {
    BitSet set = BitSet::with_max_value(n);
    for (auto r : rows) set.insert(r);
    return AliveBitSet::from_bitset(set);
}

// A U32Pass hands its numbers one by one to the callback it is given; collecting them makes plans
// comparable with plain vectors.
Rows collect(const U32Pass& pass) {
    Rows out;
    pass([&](std::uint32_t v) { out.push_back(v); });
    return out;
}

// Flat form of a plan for comparison. num_rows is filled in for an optional plan alone, which is
// why the multivalued and full cases expect 0.
struct Described {
    Cardinality cardinality;
    Rows rows;  // non-null rows or start offsets
    std::uint32_t num_rows = 0;
};

// A full plan matches neither branch and leaves rows empty: it has nothing to list.
Described describe(const ColumnIndexPlan& plan) {
    Described d{plan.cardinality(), {}, 0};
    if (const auto* o = std::get_if<ColumnIndexPlan::Optional>(&plan.plan)) {
        d.rows = collect(o->non_null_rows);
        d.num_rows = o->num_rows;
    } else if (const auto* m = std::get_if<ColumnIndexPlan::Multivalued>(&plan.plan)) {
        d.rows = collect(m->start_offsets);
    }
    return d;
}

// alive holds one entry per input, in input order; nullopt means that the input has no deletes.
MergeOrder shuffled(std::vector<RowAddress> rows, std::vector<std::optional<AliveBitSet>> alive) {
    return ShuffledOrder{std::move(rows), std::move(alive)};
}

TEST(ColumnIndexMerge, StackedPlans) {
    struct Case {
        const char* name;
        std::vector<ColumnIndex> indexes;
        std::vector<std::uint32_t> cumulated;
        Cardinality cardinality;
        Rows rows;
        std::uint32_t num_rows;
    };
    // cumulated holds the end row of each input in the merged order, so {3, 6} is two inputs of 3
    // rows. In the first case the full rows give offsets 0, 1, 2, 3, and the second input's 0, 2,
    // 2, 3 is shifted by the 3 values before it to 3, 5, 5, 6; the shared 3 appears once. The
    // zero-row input repeats its predecessor's end (1, 1) and must add no offset.
    const Case cases[] = {
        {"full then multivalued 2, 0, 1", {full(), multi_index({0, 2, 2, 3})}, {3, 6}, Cardinality::Multivalued,
         {0, 1, 2, 3, 5, 5, 6}, 0},
        {"optional rows 1, 3 then full", {optional_index({1, 3}, 4), full()}, {4, 6}, Cardinality::Optional, {1, 3, 4, 5}, 6},
        {"all full", {full(), full()}, {2, 5}, Cardinality::Full, {}, 0},
        {"an empty input of rows", {full(), ColumnIndex(ColumnIndex::Empty{2})}, {1, 3}, Cardinality::Optional, {0}, 3},
        {"a zero-row input between multivalued ones", {multi_index({0, 2}), ColumnIndex(ColumnIndex::Empty{0}), multi_index({0, 1, 3})},
         {1, 1, 3}, Cardinality::Multivalued, {0, 2, 3, 5}, 0},
        {"no input", {}, {}, Cardinality::Full, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MergeOrder order = StackedOrder{c.cumulated};
        const Described d = describe(merge_column_indexes(c.indexes, order));
        EXPECT_EQ(d.cardinality, c.cardinality);
        EXPECT_EQ(d.rows, c.rows);
        EXPECT_EQ(d.num_rows, c.num_rows);
    }
}

TEST(ColumnIndexMerge, ShuffledPlans) {
    // Addresses are {input, row} in merged order: new row 0 is row 0 of input 1, then rows 2 and 0
    // of input 0.
    const std::vector<RowAddress> rows = {{1, 0}, {0, 2}, {0, 0}};
    struct Case {
        const char* name;
        std::vector<ColumnIndex> indexes;
        std::vector<RowAddress> rows;
        std::vector<std::optional<AliveBitSet>> alive;
        Cardinality cardinality;
        Rows out;
        std::uint32_t num_rows;
    };
    // The cardinality is decided on the rows that survive, not on the input index. Offsets {0, 2,
    // 2, 3} with rows 1 and 2 alive leave 0 and 1 values, so the result is optional with new row 1
    // set. With {0, 2, 3, 4} the same rows have one value each, and the result is full. In the
    // second case the new rows have 1, 0 and 2 values, hence offsets 0, 1, 1, 3.
    const Case cases[] = {
        {"optional and full, no deletes", {optional_index({0}, 3), full()}, rows, {std::nullopt, std::nullopt},
         Cardinality::Optional, {0, 2}, 3},
        {"multivalued and full", {multi_index({0, 2, 2, 2}), full()}, rows, {std::nullopt, std::nullopt},
         Cardinality::Multivalued, {0, 1, 1, 3}, 0},
        {"optional whose alive rows all have a value", {optional_index({0, 2}, 3), full()}, {{1, 0}, {0, 2}, {0, 0}},
         {alive(3, {0, 2}), std::nullopt}, Cardinality::Full, {}, 0},
        {"multivalued whose multi rows are deleted, one alive row empty", {multi_index({0, 2, 2, 3}), full()},
         {{0, 1}, {0, 2}}, {alive(3, {1, 2}), std::nullopt}, Cardinality::Optional, {1}, 2},
        {"multivalued whose alive rows have one value each", {multi_index({0, 2, 3, 4}), full()}, {{0, 1}, {0, 2}},
         {alive(3, {1, 2}), std::nullopt}, Cardinality::Full, {}, 0},
        {"an input without an alive row counts as full", {optional_index({1}, 3), full()}, {{1, 0}},
         {alive(3, {}), std::nullopt}, Cardinality::Full, {}, 0},
        {"no input", {}, {}, {}, Cardinality::Full, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MergeOrder order = shuffled(c.rows, c.alive);
        const Described d = describe(merge_column_indexes(c.indexes, order));
        EXPECT_EQ(d.cardinality, c.cardinality);
        EXPECT_EQ(d.rows, c.out);
        EXPECT_EQ(d.num_rows, c.num_rows);
    }
}

ColumnValuesPtr<std::uint64_t> values(std::vector<std::uint64_t> v) {
    return std::make_shared<VecColumn>(VecColumn::from_values(std::move(v)));
}

// for_each emits values in merged row order and passes over rows without one, so the result can be
// shorter or longer than the number of rows.
std::vector<std::uint64_t> merged_values(const std::vector<ColumnIndex>& indexes,
                                         const std::vector<ColumnValuesPtr<std::uint64_t>>& vals, const MergeOrder& order) {
    const MergedColumnValues<std::uint64_t> merged(indexes, vals, order);
    std::vector<std::uint64_t> out;
    merged.for_each([&](std::uint64_t v) { out.push_back(v); });
    return out;
}

// In the stacked case the order counts 4 rows but 3 values come out, as the null pointer stands
// for an input without the column. In the last shuffled case offsets {0, 4, 7} put row 1 at value
// rows 4 to 6, and the order asks for it first, so 40, 50, 60 precede row 0's four values.
TEST(MergedColumnValues, FollowTheMergedRows) {
    using V = std::vector<std::uint64_t>;
    // Stacked: an input without the column contributes nothing, whatever the indexes say.
    EXPECT_EQ(merged_values({full(), full(), full()}, {values({1, 2}), nullptr, values({3})}, StackedOrder{{2, 3, 4}}),
              (V{1, 2, 3}));
    // Shuffled: input 0 full 10, 11; input 1 optional without a value in row 0.
    EXPECT_EQ(merged_values({full(), optional_index({}, 1)}, {values({10, 11}), values({})},
                            shuffled({{1, 0}, {0, 1}, {0, 0}}, {std::nullopt, std::nullopt})),
              (V{11, 10}));
    // A multivalued row whose values sit at value rows 4 to 6.
    EXPECT_EQ(merged_values({multi_index({0, 4, 7})}, {values({0, 1, 2, 3, 40, 50, 60})},
                            shuffled({{0, 1}, {0, 0}}, {std::nullopt})),
              (V{40, 50, 60, 0, 1, 2, 3}));
    // With no inputs there is nothing to look up, and the merge must yield an empty sequence.
    EXPECT_EQ(merged_values({}, {}, shuffled({}, {})), V{});
}

}  // namespace
}  // namespace fendra::columnar
