// Merging whole .fast files: random segments against a model (stacked and shuffled, with deletes), byte equality
// with a fresh write of the survivors, the numerical type choice, required columns and the dictionary merge.
#include "fendra-columnar/src/columnar/merge/merge.hpp"

#include <gtest/gtest.h>

#include <random>

#include "fendra-columnar/src/column_index/merge/merge.hpp"
#include "fendra-columnar/src/columnar/merge/merge_dict_column.hpp"
#include "fendra-columnar/tests/columnar_fixture.hpp"
#include "fendra-columnar/tests/test_util.hpp"

namespace fendra::columnar {
namespace {

using testing::Bytes;
using testing::ModelColumn;

// The model of one input file. num_rows is stored separately because a segment can have rows and
// yet no column at all.
struct MergeSegment {
    std::uint32_t num_rows = 0;
    std::vector<ModelColumn> columns;
    std::vector<bool> deleted;
};

ColumnarReader open(const Bytes& file) { return MUST(ColumnarReader::open(FileSlice::from_vector(file))); }

// The position of a file in files is the segment number that order refers to. The order is moved
// into the merge, so a caller that needs its row list afterwards must keep a copy.
Bytes merge(const std::vector<Bytes>& files, MergeOrder order,
            const std::vector<std::pair<std::string, ColumnType>>& required = {}) {
    std::vector<ColumnarReader> readers;
    for (const Bytes& f : files) readers.push_back(open(f));
    sstable::VecSink sink;
    MUST(merge_columnar(readers, required, std::move(order), sink));
    return sink.take();
}

// Runs a merge that is expected to fail and returns its error. If the merge succeeds, the
// expectation records the failure and a placeholder error with the message "merged" is returned,
// so the caller can carry on without reading an error that isn't there.
IoError merge_error(const std::vector<Bytes>& files, MergeOrder order,
                    const std::vector<std::pair<std::string, ColumnType>>& required) {
    std::vector<ColumnarReader> readers;
    for (const Bytes& f : files) readers.push_back(open(f));
    sstable::VecSink sink;
    auto r = merge_columnar(readers, required, std::move(order), sink);
    EXPECT_FALSE(r.has_value());
    return r ? IoError(IoErrorKind::Other, "merged") : r.error();
}

// Each name has a single type here, so segments never disagree about a column's type. The byte
// comparison in check_random_merges depends on that, as does find, which looks up by name alone.
const std::pair<const char*, ColumnType> kPool[] = {
    {"n", ColumnType::U64}, {"i", ColumnType::I64},     {"f", ColumnType::F64},    {"s", ColumnType::Str},
    {"b", ColumnType::Bool}, {"ip", ColumnType::IpAddr}, {"d", ColumnType::DateTime}, {"by", ColumnType::Bytes},
};

// Draws 0 to max_rows rows, both ends included, so empty segments occur too. Every draw comes from
// the shared generator, so adding, removing or reordering one changes all later segments of the
// same seed.
MergeSegment random_segment(std::mt19937_64& rng, std::uint32_t max_rows) {
    MergeSegment seg;
    seg.num_rows = static_cast<std::uint32_t>(rng() % (max_rows + 1));
    // Chosen for ordering edge cases: the empty term, "a" as a prefix of "ab", and a byte 0xff
    // that sorts last only when bytes compare as unsigned. The modulus 7 used below must match the
    // number of words.
    const char* words[] = {"", "a", "ab", "b", "casa", "\xff", "z"};
    for (const auto& [name, type] : kPool) {
        // About three columns in ten are left out, so the merge also meets segments that lack a
        // column others have.
        if (rng() % 10 < 3) continue;
        ModelColumn c{name, type, {}, {}, {}};
        const int shape = static_cast<int>(rng() % 3);  // full, optional, multivalued
        for (std::uint32_t r = 0; r < seg.num_rows; ++r) {
            // Gives 1 value, 0 or 1 values, or 0 to 3 values per row. The shape only steers the
            // counts: plan_for decides from the real ones, so a short column drawn as multivalued
            // can still be written as Full or Optional.
            const std::size_t n = shape == 0 ? 1 : shape == 1 ? rng() % 2 : rng() % 4;
            // The row is added before its values, so a row that draws none is still present as an
            // empty one.
            if (c.is_dictionary()) c.terms.emplace_back();
            else if (type == ColumnType::IpAddr) c.ips.emplace_back();
            else c.numbers.emplace_back();
            for (std::size_t k = 0; k < n; ++k) {
                if (c.is_dictionary()) {
                    c.terms.back().push_back(words[rng() % 7]);
                } else if (type == ColumnType::IpAddr) {
                    Ipv6Addr ip;
                    // Two octets vary, which gives at most ten addresses: many duplicates, yet
                    // some far apart because the top octet is either 0 or 0x20.
                    ip.octets[15] = static_cast<std::uint8_t>(rng() % 5);
                    ip.octets[0] = static_cast<std::uint8_t>(rng() % 2 ? 0x20 : 0);
                    c.ips.back().push_back(ip);
                } else {
                    const std::uint64_t v = rng() % 1000;
                    // Every value is put into stored form: bools 0 or 1, u64 multiples of 3 up to
                    // 2997, floats in quarter steps up to 249.75, which a double holds exactly,
                    // and I64 or DateTime values from -500 to 499.
                    c.numbers.back().push_back(type == ColumnType::Bool ? v % 2
                                               : type == ColumnType::U64 ? v * 3
                                               : type == ColumnType::F64 ? f64_to_u64(static_cast<double>(v) / 4)
                                                                         : i64_to_u64(static_cast<std::int64_t>(v) - 500));
                }
            }
        }
        seg.columns.push_back(std::move(c));
    }
    seg.deleted.assign(seg.num_rows, false);
    return seg;
}

// The pointer refers into the segment and is null when the segment lacks the column;
// expected_columns then treats all its rows as empty.
const ModelColumn* find(const MergeSegment& s, const std::string& name) {
    for (const auto& c : s.columns)
        if (c.name == name) return &c;
    return nullptr;
}

// The survivors' columns in merged order; a column without any surviving value is absent.
std::vector<ModelColumn> expected_columns(const std::vector<MergeSegment>& segments, const std::vector<RowAddress>& rows) {
    std::vector<ModelColumn> out;
    for (const auto& [name, type] : kPool) {
        ModelColumn m{name, type, {}, {}, {}};
        bool any = false;
        for (const RowAddress& a : rows) {
            const ModelColumn* c = find(segments[a.segment_ord], name);
            // Each type branch adds a row for every address, even if the segment has no such
            // column, so row i of the model stays aligned with rows[i].
            if (m.is_dictionary()) {
                m.terms.emplace_back();
                if (c && a.row_id < c->terms.size()) m.terms.back() = c->terms[a.row_id];
                any |= !m.terms.back().empty();
            } else if (type == ColumnType::IpAddr) {
                m.ips.emplace_back();
                if (c && a.row_id < c->ips.size()) m.ips.back() = c->ips[a.row_id];
                any |= !m.ips.back().empty();
            } else {
                m.numbers.emplace_back();
                if (c && a.row_id < c->numbers.size()) m.numbers.back() = c->numbers[a.row_id];
                any |= !m.numbers.back().empty();
            }
        }
        if (any) out.push_back(std::move(m));
    }
    return out;
}

// Each run builds the expected result from the models alone, through expected_columns, and then
// checks the merged file both by reading it and byte by byte. An ASSERT that fails returns from
// this function and so skips the remaining runs of that seed.
void check_random_merges(std::uint64_t seed, int runs, std::uint32_t max_rows) {
    std::mt19937_64 rng(seed);
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::size_t n = 1 + rng() % 6;
        std::vector<MergeSegment> segments;
        std::vector<Bytes> files;
        for (std::size_t s = 0; s < n; ++s) {
            segments.push_back(random_segment(rng, max_rows));
            files.push_back(testing::write_columnar(segments.back().columns, segments.back().num_rows));
        }
        const int kind = static_cast<int>(rng() % 3);  // stacked, shuffled with deletes, shuffled permuted
        std::vector<RowAddress> rows;
        std::vector<std::optional<AliveBitSet>> alive(n);
        for (std::size_t s = 0; s < n; ++s) {
            // Stacked runs never delete, so for them rows lists every row in segment order, which
            // is the order stacking gives.
            const bool deletes = kind != 0 && rng() % 2 == 0;
            BitSet set = BitSet::with_max_value(segments[s].num_rows);
            for (std::uint32_t r = 0; r < segments[s].num_rows; ++r) {
                // A deleted row is skipped before both the bit set and the address list, so the
                // two always name the same survivors. Both are handed to ShuffledOrder and must
                // agree.
                if (deletes && rng() % 3 == 0) continue;
                set.insert(r);
                rows.push_back({static_cast<std::uint32_t>(s), r});
            }
            // A segment that drew no deletes keeps nullopt in place of a full bit set, so both
            // forms of input get exercised.
            if (deletes) alive[s] = AliveBitSet::from_bitset(set);
        }
        // Kind 1 leaves the survivors in segment and row order, so it tests deletes alone; kind 2
        // also mixes the segments.
        if (kind == 2) std::shuffle(rows.begin(), rows.end(), rng);
        MergeOrder order;
        if (kind == 0) {
            std::vector<ColumnarReader> readers;
            for (const Bytes& f : files) readers.push_back(open(f));
            order = stacked_order(readers);
        } else {
            // rows is copied, not moved, because the expected columns and the row count are still
            // computed from it below.
            order = ShuffledOrder{rows, alive};
        }
        const Bytes merged = merge(files, std::move(order));
        const auto expected = expected_columns(segments, rows);
        const auto reader = open(merged);
        ASSERT_EQ(reader.num_rows(), rows.size());
        const auto listed = MUST(reader.list_columns());
        // The equal count, together with finding each expected name exactly once below, shows that
        // the merge added no extra column.
        ASSERT_EQ(listed.size(), expected.size());
        for (const ModelColumn& e : expected) {
            const auto handles = MUST(reader.read_columns(e.name));
            ASSERT_EQ(handles.size(), 1u) << e.name;
            EXPECT_EQ(testing::read_model(e.name, handles[0], reader.num_rows()), e) << e.name;
        }
        // Types are fixed per name and every dictionary term is used, so the merge writes what a fresh write of
        // the survivors writes.
        EXPECT_EQ(merged, testing::write_columnar(expected, static_cast<std::uint32_t>(rows.size())));
    }
}

// Many small merges: at most 6 segments of 40 rows, which makes empty segments and columns without
// survivors likely.
TEST(ColumnarMerge, RandomSegmentsMergeAsTheirSurvivors) { check_random_merges(7, 120, 40); }

// Few but large merges, with up to 6 * 3000 = 18000 rows in one result.
TEST(ColumnarMerge, LargerRandomSegments) { check_random_merges(11, 6, 3000); }

// Writes a one-column file with exactly one value per row. The values must already be in stored
// form, so callers apply i64_to_u64 or f64_to_u64 themselves.
Bytes numbers(const char* name, ColumnType type, std::vector<std::uint64_t> stored) {
    ModelColumn c{name, type, {}, {}, {}};
    for (auto v : stored) c.numbers.push_back({v});
    return testing::write_columnar({c}, static_cast<std::uint32_t>(stored.size()));
}

// Stacks the files and returns the type of the merged column "x". If the column is missing, the
// fallback is Bytes, which none of the cases expects, so the comparison fails without indexing an
// empty list.
ColumnType merged_type(const std::vector<Bytes>& files) {
    std::vector<ColumnarReader> readers;
    for (const Bytes& f : files) readers.push_back(open(f));
    const auto merged = open(merge(files, stacked_order(readers)));
    const auto handles = MUST(merged.read_columns("x"));
    EXPECT_EQ(handles.size(), 1u);
    return handles.empty() ? ColumnType::Bytes : handles[0].column_type();
}

TEST(ColumnarMerge, NumericalTypeChoice) {
    const std::uint64_t two63 = std::uint64_t{1} << 63;
    struct Case {
        const char* name;
        std::vector<Bytes> files;
        ColumnType type;
    };
    // The cases pin this preference: I64 if all values fit, else U64 if none is negative, else
    // F64; an F64 input makes the result F64. The limit for I64 is exclusive: 2^63 - 2 still gives
    // I64, while 2^63 - 1 gives U64 although a signed 64-bit integer could hold it.
    const Case cases[] = {
        {"i64 [-5, 3] with u64 [0, 7]", {numbers("x", ColumnType::I64, {i64_to_u64(-5), i64_to_u64(3)}), numbers("x", ColumnType::U64, {0, 7})}, ColumnType::I64},
        {"i64 [0, 5] with u64 [0, 2^63]", {numbers("x", ColumnType::I64, {i64_to_u64(0), i64_to_u64(5)}), numbers("x", ColumnType::U64, {0, two63})}, ColumnType::U64},
        {"i64 [-1, 1] with u64 [0, 2^63]", {numbers("x", ColumnType::I64, {i64_to_u64(-1), i64_to_u64(1)}), numbers("x", ColumnType::U64, {0, two63})}, ColumnType::F64},
        {"u64 2^63 - 2 with i64", {numbers("x", ColumnType::U64, {two63 - 2}), numbers("x", ColumnType::I64, {i64_to_u64(-1)})}, ColumnType::I64},
        {"u64 2^63 - 1 with i64 0", {numbers("x", ColumnType::U64, {two63 - 1}), numbers("x", ColumnType::I64, {i64_to_u64(0)})}, ColumnType::U64},
        {"an f64 column", {numbers("x", ColumnType::I64, {i64_to_u64(2)}), numbers("x", ColumnType::F64, {f64_to_u64(0.5)})}, ColumnType::F64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merged_type(c.files), c.type);
    }
    // The values survive the conversion: -5, 3, 0, 7 read back as i64.
    const std::vector<Bytes> files = {numbers("x", ColumnType::I64, {i64_to_u64(-5), i64_to_u64(3)}), numbers("x", ColumnType::U64, {0, 7})};
    // StackedOrder takes running row totals, not the size of each file: two files of two rows give
    // 2 and 4.
    const auto merged = open(merge(files, StackedOrder{{2, 4}}));
    const auto col = *column_of<std::int64_t>(MUST(MUST(merged.read_columns("x"))[0].open()));
    // Doc 0 is the first row of the I64 file and doc 3 the last row of the U64 file, so both
    // sources are checked after conversion.
    EXPECT_EQ(col.first(0), -5);
    EXPECT_EQ(col.first(3), 7);
}

TEST(ColumnarMerge, RequiredColumns) {
    const Bytes two_rows = numbers("other", ColumnType::U64, {1, 2});
    // A required column nobody has: optional without rows; full when there is no row at all.
    const auto merged = open(merge({two_rows}, StackedOrder{{2}}, {{"price", ColumnType::U64}}));
    const auto handles = MUST(merged.read_columns("price"));
    ASSERT_EQ(handles.size(), 1u);
    const auto price = *column_of<std::uint64_t>(MUST(handles[0].open()));
    EXPECT_EQ(price.index().variant().index(), 2u);  // optional
    EXPECT_EQ(price.first(1), std::nullopt);
    const auto none = open(merge({}, StackedOrder{}, {{"price", ColumnType::I64}}));
    EXPECT_EQ(none.num_rows(), 0u);
    // With zero rows the condition "every row has one value" holds trivially, the same outcome
    // plan_for gives for num_rows 0.
    EXPECT_TRUE(std::holds_alternative<ColumnIndex::Full>(
        MUST(MUST(none.read_columns("price"))[0].open_as_u64()).index().variant()));
    // A required I64 over a u64 column whose maximum is exactly 2^63 - 1 is accepted.
    const Bytes max_u64 = numbers("x", ColumnType::U64, {(std::uint64_t{1} << 63) - 1});
    // Here the limit is inclusive, unlike in NumericalTypeChoice, where the same maximum beside an
    // i64 column leads to U64.
    EXPECT_EQ(MUST(open(merge({max_u64}, StackedOrder{{1}}, {{"x", ColumnType::I64}})).read_columns("x"))[0].column_type(),
              ColumnType::I64);
    const Bytes negative = numbers("x", ColumnType::I64, {i64_to_u64(-1)});
    // -1 has no u64 form, so the requirement can't be met and the merge fails instead of choosing
    // another type. The message is expected to be empty, so the kind is all a caller can go by.
    const IoError refused = merge_error({negative}, StackedOrder{{1}}, {{"x", ColumnType::U64}});
    EXPECT_EQ(refused.kind(), IoErrorKind::InvalidInput);
    EXPECT_EQ(refused.message(), "");
    // U64 and F64 are both numerical, so one name can't require both. The clash is reported even
    // with no file to merge.
    const IoError conflict = merge_error({}, StackedOrder{}, {{"price", ColumnType::U64}, {"price", ColumnType::F64}});
    EXPECT_EQ(conflict.message(), "Required column conflicts with another required column of the same type category.");
    // The same required column twice is one column.
    EXPECT_EQ(MUST(open(merge({}, StackedOrder{}, {{"p", ColumnType::Str}, {"p", ColumnType::Str}})).list_columns()).size(), 1u);
}

// Numerical columns and text columns of one name are separate categories, so "price" appears twice
// in the result. The names share a prefix on purpose: "price" ends first, then "price tag"
// precedes "prices" because a space sorts below "s".
TEST(ColumnarMerge, GroupOrderAndCategories) {
    const Bytes a = testing::write_columnar({{"prices", ColumnType::U64, {{1}}, {}, {}},
                                             {"price tag", ColumnType::Bool, {{1}}, {}, {}}}, 1);
    const Bytes b = testing::write_columnar({{"price", ColumnType::Str, {}, {{"x"}}, {}},
                                             {"price", ColumnType::U64, {{4}}, {}, {}}}, 1);
    const auto merged = open(merge({a, b}, StackedOrder{{1, 2}}));
    std::vector<std::pair<std::string, ColumnType>> listed;
    for (const auto& [name, h] : MUST(merged.list_columns())) listed.emplace_back(name, h.column_type());
    const std::vector<std::pair<std::string, ColumnType>> expected = {
        {"price", ColumnType::U64}, {"price", ColumnType::Str}, {"price tag", ColumnType::Bool}, {"prices", ColumnType::U64}};
    EXPECT_EQ(listed, expected);
}

TEST(ColumnarMerge, DeletedValuesLeaveTheirColumnAndTerms) {
    // Row 0 holds the only value of both columns and is the row that gets deleted; row 1 survives
    // but is empty in both.
    const Bytes a = testing::write_columnar({{"s", ColumnType::Str, {}, {{"gone"}, {}}, {}},
                                             {"n", ColumnType::I64, {{i64_to_u64(-9)}, {}}, {}, {}}}, 2);
    const Bytes b = testing::write_columnar({{"s", ColumnType::Str, {}, {{"kept"}}, {}}}, 1);
    // The result takes row 1 of the first file, then row 0 of the second. The bit set covers the
    // first file's two rows with only row 1 alive, matching the address list, and nullopt marks
    // the second file as having no deletes.
    const MergeOrder order = ShuffledOrder{{{0, 1}, {1, 0}}, {AliveBitSet::from_bitset([] {
                                                                  BitSet s = BitSet::with_max_value(2);
                                                                  s.insert(1);
                                                                  return s;
                                                              }()),
                                                              std::nullopt}};
    const auto merged = open(merge({a, b}, order));
    // The only surviving row of the first file has no "n" value and the second file has no such
    // column, so the column is dropped entirely.
    EXPECT_TRUE(MUST(merged.read_columns("n")).empty());
    const auto s = std::get<StrColumn>(MUST(MUST(merged.read_columns("s"))[0].open()));
    // No surviving row uses "gone", so the new dictionary holds "kept" alone, at ordinal 0.
    EXPECT_EQ(s.num_terms(), 1u);
    EXPECT_EQ(MUST(s.term_ord(std::span(reinterpret_cast<const std::uint8_t*>("kept"), 4))), 0u);
}

TEST(DictionaryMerge, TermsUnionWithRemappedOrdinals) {
    const Bytes a = testing::write_columnar({{"s", ColumnType::Str, {}, {{"b"}, {"d"}}, {}}}, 2);
    const Bytes b = testing::write_columnar({{"s", ColumnType::Str, {}, {{"a"}, {"d"}, {"e"}}, {}}}, 3);
    const auto ra = open(a), rb = open(b);
    const auto sa = std::get<StrColumn>(MUST(MUST(ra.read_columns("s"))[0].open()));
    const auto sb = std::get<StrColumn>(MUST(MUST(rb.read_columns("s"))[0].open()));
    // indexes and sources are parallel lists: the same position in both stands for the same
    // segment of order.
    const std::vector<ColumnIndex> indexes = {sa.ordinals.index(), sb.ordinals.index()};
    const MergeOrder order = StackedOrder{{2, 5}};
    const ColumnIndexPlan plan = merge_column_indexes(indexes, order);
    const std::vector<const DictionaryColumn*> sources = {&sa, &sb};
    Bytes column;
    // Writes just the column body into a plain byte vector, without the file framing, so the
    // body's layout can be checked directly below.
    MUST(merge_dict_column(plan, sources, order, column));
    const auto merged = MUST(open_dictionary_column(FileSlice::from_vector(column)));
    EXPECT_EQ(merged.num_terms(), 4u);
    std::vector<std::uint64_t> ords;
    for (std::uint32_t d = 0; d < 5; ++d) ords.push_back(*merged.ordinals.first(d));
    // The union is a, b, d, e with ordinals 0 to 3, and "d" is stored once although both sources
    // have it. The docs hold b, d, a, d, e in stacked order, hence 1, 2, 0, 2, 3.
    EXPECT_EQ(ords, (std::vector<std::uint64_t>{1, 2, 0, 2, 3}));
    // The last four bytes are the dictionary length, the four before them the index length (1: full).
    EXPECT_EQ(load_u32_le(column.data() + column.size() - 8), 1u);
    const std::uint32_t dictionary_len = load_u32_le(column.data() + column.size() - 4);
    // The dictionary sits at the front of the body, so its first dictionary_len bytes must parse
    // as a dictionary on their own.
    EXPECT_EQ(MUST(TermDictionary::from_bytes(Bytes(column.begin(), column.begin() + dictionary_len))).num_terms(), 4u);
}

// A segment without the column is passed as a null source paired with an Empty index that still
// counts its two rows. The result has neither terms nor values, but it must still open as a
// dictionary column.
TEST(DictionaryMerge, NoSourceGivesAnEmptyDictionary) {
    const std::vector<ColumnIndex> indexes = {ColumnIndex(ColumnIndex::Empty{2})};
    const MergeOrder order = StackedOrder{{2}};
    const std::vector<const DictionaryColumn*> sources = {nullptr};
    Bytes column;
    MUST(merge_dict_column(merge_column_indexes(indexes, order), sources, order, column));
    const auto merged = MUST(open_dictionary_column(FileSlice::from_vector(column)));
    EXPECT_EQ(merged.num_terms(), 0u);
    EXPECT_EQ(merged.ordinals.values()->val_count(), 0u);
}

}  // namespace
}  // namespace fendra::columnar
