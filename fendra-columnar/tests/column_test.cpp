// Typed views, coerced views, the column index variants and the column-level operations.
#include "fendra-columnar/src/column.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "fendra-columnar/tests/test_util.hpp"

namespace fendra::columnar {
namespace {

// Builds a real column: the values are mapped to their u64 form, serialized with one of the given
// codecs and reopened as T. Tests therefore run through the same readers as stored data.
template <typename T>
ColumnValuesPtr<T> typed_values(const std::vector<T>& values, std::span<const CodecType> codecs) {
    std::vector<std::uint64_t> stored;
    for (const T& v : values) stored.push_back(ValueMapping<T>::to_u64(v));
    return MUST(open_column_values<T>(SharedBytes::from_vector(testing::write_values(stored, codecs))));
}

// positions is taken by value and can be filled beforehand, which shows whether a scan replaces or
// appends to what was there. The default end of 0xFFFFFFFF stands for the column's length.
template <typename T>
std::vector<std::uint32_t> range(const ColumnValues<T>& c, T lo, T hi, std::vector<std::uint32_t> positions = {},
                                 std::uint32_t start = 0, std::uint32_t end = 0xFFFFFFFF) {
    if (end == 0xFFFFFFFF) end = c.val_count();
    c.row_ids_in_value_range(lo, hi, start, end, positions);
    return positions;
}

using Rows = std::vector<std::uint32_t>;
// A single candidate leaves the writer no choice, so a test can count on the scan behaviour of one
// codec.
const CodecType kBitpackedOnly[] = {CodecType::Bitpacked};
const CodecType kBlockwiseOnly[] = {CodecType::BlockwiseLinear};

TEST(TypedValues, BitpackedI64RangesWorkOnPackedValues) {
    const auto c = typed_values<std::int64_t>({-5, 0, 5}, kBitpackedOnly);
    EXPECT_EQ(c->get_val(0), -5);
    EXPECT_EQ(c->min_val(), -5);
    EXPECT_EQ(c->max_val(), 5);
    // The values pack to 0, 1, 2 (minimum -5, gcd 5). The bounds -1 and 4 lie 4 and 9 above the
    // minimum; divided by 5 and rounded inward they become 1 and 1, which is the value 0 at
    // position 1. For 1 to 4 the distances 6 and 9 become 2 and 1, an empty range.
    EXPECT_EQ(range<std::int64_t>(*c, -1, 4), Rows{1});
    EXPECT_EQ(range<std::int64_t>(*c, 1, 4), Rows{});
    // The bit-packed scan replaces what positions held, also when nothing matches.
    EXPECT_EQ(range<std::int64_t>(*c, 6, 10, {7, 8}), Rows{});
    EXPECT_EQ(range<std::int64_t>(*c, 5, -5, {7, 8}), Rows{});
    EXPECT_EQ(range<std::int64_t>(*c, -5, 5, {7}), (Rows{0, 1, 2}));
}

TEST(TypedValues, LineCodecScansAppendAndClamp) {
    const auto c = typed_values<std::int64_t>({-5, 0, 5}, kBlockwiseOnly);
    // Unlike the bit-packed scan, this one adds to positions, so a reversed range leaves the 7 in
    // place. Callers that reuse a buffer across codecs have to clear it themselves.
    EXPECT_EQ(range<std::int64_t>(*c, 5, -5, {7}), Rows{7});
    EXPECT_EQ(range<std::int64_t>(*c, 0, 10, {7}), (Rows{7, 1, 2}));
    std::vector<std::uint32_t> rising(600);
    for (std::uint32_t i = 0; i < 600; ++i) rising[i] = i;
    const auto linear = typed_values<std::uint32_t>(rising, kRowIdCodecs);
    Rows tail;
    // The end of 1000 lies past the 600 values and is cut back to 600, so the scan stops at
    // position 599 instead of reading further.
    linear->row_ids_in_value_range(0, 0xFFFFFFFF, 595, 1000, tail);
    EXPECT_EQ(tail, (Rows{595, 596, 597, 598, 599}));
}

TEST(TypedValues, F64BoolDateAndU32) {
    // The stored order separates the two zeros and puts -0.0 below 0.0, although they compare
    // equal as doubles. A range from 0.0 to -0.0 is therefore reversed and selects nothing, and
    // the sign of -0.0 survives the round trip.
    const auto f = typed_values<double>({-0.0, 0.0, 2.5}, kValueCodecs);
    EXPECT_EQ(range<double>(*f, -0.0, 0.0), (Rows{0, 1}));
    EXPECT_EQ(range<double>(*f, 0.0, -0.0), Rows{});
    EXPECT_TRUE(std::signbit(f->get_val(0)));
    const auto b = typed_values<bool>({false, true, true}, kValueCodecs);
    EXPECT_EQ(range<bool>(*b, true, true), (Rows{1, 2}));
    EXPECT_FALSE(b->min_val());
    EXPECT_TRUE(b->max_val());
    // DateTime holds signed nanoseconds. The time before zero must sort below 0, or the range 0 to
    // 100 would pick it up too.
    const auto d = typed_values<DateTime>({{-10}, {20}}, kValueCodecs);
    EXPECT_EQ(d->get_val(0).nanos, -10);
    EXPECT_EQ(range<DateTime>(*d, {0}, {100}), Rows{1});
    const auto u = typed_values<std::uint32_t>({3, 9, 4'000'000'000u}, kRowIdCodecs);
    EXPECT_EQ(u->min_val(), 3u);
    EXPECT_EQ(u->max_val(), 4'000'000'000u);
}

TEST(TypedValues, BatchLengthMismatchStops) {
    const auto c = typed_values<std::uint64_t>({1, 2, 3, 4, 5, 6, 7}, kValueCodecs);
    // The lengths fall on and beside multiples of four. The indexes run backwards, so for n = 4
    // they are 3, 2, 1, 0 and the output must be 4, 3, 2, 1. The fill value 99 is not in the
    // column, so a slot left unwritten shows up.
    for (std::size_t n : {0u, 3u, 4u, 7u}) {
        std::vector<std::uint32_t> idx(n);
        for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<std::uint32_t>(n - 1 - i);
        std::vector<std::uint64_t> out(n, 99);
        c->get_val_batch(idx, out);
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], idx[i] + 1);
    }
    std::vector<std::uint32_t> idx(3);
    std::vector<std::uint64_t> out(4);
    // The second argument is a regular expression, hence the escaped parentheses. The statement
    // runs in a child process, so the abort does not end the test run.
    EXPECT_DEATH(c->get_val_batch(idx, out), "assertion failed: indexes.len\\(\\) == output.len\\(\\)");
    std::vector<std::optional<std::uint64_t>> out_opt(4);
    EXPECT_DEATH(c->get_val_batch_opt(idx, out_opt), "assertion failed: indexes.len\\(\\) == output.len\\(\\)");
}

TEST(VecColumn, RunsAndBounds) {
    // The arguments after the values are the minimum and maximum. A run starts at the given row
    // and is as long as the output: 2 + 2 just reaches the end of four values, while 2 + 3 passes
    // it and must abort.
    const VecColumn v({4, 5, 6, 7}, 4, 7);
    std::vector<std::uint64_t> two(2);
    v.get_val_run(2, two);
    EXPECT_EQ(two, (std::vector<std::uint64_t>{6, 7}));
    std::vector<std::uint64_t> three(3);
    EXPECT_DEATH(v.get_val_run(2, three), "range end index out of range");
    auto it = VecColumn({1, 2, 3}, 1, 3).iter_vals();
    // Skipping beyond the end leaves the iterator exhausted, so the next request has no value.
    EXPECT_EQ(it->skip(5), 2u);
    EXPECT_FALSE(it->nth(0).has_value());
}

TEST(CoercedViews, BoundsSelectExactlyTheIntegersInsideTheRange) {
    const auto i64 = typed_values<std::int64_t>({0, 1, 2, 3}, kValueCodecs);
    const IntAsF64Column<std::int64_t> as_f64(i64);
    EXPECT_EQ(as_f64.get_val(3), 3.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double lo, hi;
        Rows expected;
    };
    // The double bounds are turned into integer bounds, the low one rounded up and the high one
    // down. 0.5 to 2.5 becomes 1 to 2, and 1.2 to 1.8 becomes 2 to 1, which is empty. Converting
    // NaN or 1e300 straight to an integer is undefined in C++, so NaN has to select nothing and
    // bounds beyond the type need their own handling.
    const Case cases[] = {
        {"fractional bounds round inward", 0.5, 2.5, {1, 2}},
        {"negative fraction", -0.5, 0.5, {0}},
        {"whole range", -1e300, 1e300, {0, 1, 2, 3}},
        {"NaN low bound", nan, 3.0, {}},
        {"NaN high bound", 0.0, nan, {}},
        {"no integer inside", 1.2, 1.8, {}},
        {"above every i64", 1e19, 1e20, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(range<double>(as_f64, c.lo, c.hi), c.expected);
    }
    const auto u64 = typed_values<std::uint64_t>({0, 5, ~0ull}, kValueCodecs);
    const IntAsF64Column<std::uint64_t> u_as_f64(u64);
    // Bounds outside u64 have to stop at its limits: -1.0 acts as 0 and 1e300 as the maximum. For
    // -5.0 to -1.0, clamping both ends to 0 would wrongly match the stored 0, so a range wholly
    // below the type must be recognised as empty first.
    EXPECT_EQ(range<double>(u_as_f64, -1.0, 1e300), (Rows{0, 1, 2}));
    EXPECT_EQ(range<double>(u_as_f64, -5.0, -1.0), Rows{});
    // 2^64 - 1 has no exact double; the nearest one is 2^64.
    EXPECT_EQ(u_as_f64.max_val(), 18446744073709551616.0);
}

TEST(CoercedViews, CoerceNumericalDecidesByTheValuesRange) {
    // The element type of the vector picks T, and the Full index gives each row one value.
    auto column_of = [](auto values) {
        using T = typename decltype(values)::value_type;
        return Column<T>(ColumnIndex(ColumnIndex::Full{}), typed_values<T>(values, kValueCodecs));
    };
    const std::uint64_t kI64Max = static_cast<std::uint64_t>(INT64_MAX);
    // One value of 2^63 is enough to refuse the whole column, while 2^63 - 1 still fits. No value
    // is dropped or wrapped to make the conversion work.
    EXPECT_FALSE(coerce_numerical(column_of(std::vector<std::uint64_t>{1, kI64Max + 1}), NumericalType::I64).has_value());
    auto as_i64 = coerce_numerical(column_of(std::vector<std::uint64_t>{1, kI64Max}), NumericalType::I64);
    ASSERT_TRUE(as_i64.has_value());
    const auto& i = std::get<Column<std::int64_t>>(*as_i64);
    EXPECT_EQ(i.values()->max_val(), INT64_MAX);
    // The data is still stored as u64. A low bound of -10 must act as 0 there; reinterpreted as
    // unsigned it would be close to 2^64 and row 0 would be missed.
    EXPECT_EQ(range<std::int64_t>(*i.values(), -10, 1), Rows{0});
    EXPECT_FALSE(coerce_numerical(column_of(std::vector<std::int64_t>{-1, 4}), NumericalType::U64).has_value());
    auto as_u64 = coerce_numerical(column_of(std::vector<std::int64_t>{0, 4}), NumericalType::U64);
    ASSERT_TRUE(as_u64.has_value());
    // The mirror case: an upper bound of 2^64 - 1 exceeds what i64 can hold and must act as its
    // maximum, not as -1.
    EXPECT_EQ(range<std::uint64_t>(*std::get<Column<std::uint64_t>>(*as_u64).values(), 1, ~0ull), Rows{1});
    auto f = column_of(std::vector<double>{1.5});
    // Asking for the type the column already has must hand back the same values object, without a
    // view in between.
    const auto* before = f.values().get();
    auto same = coerce_numerical(f, NumericalType::F64);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(std::get<Column<double>>(*same).values().get(), before);
    EXPECT_FALSE(coerce_numerical(f, NumericalType::I64).has_value());
}

TEST(ToU64Views, ReadTypedValuesAsStoredNumbers) {
    const auto f = typed_values<double>({-1.0, 2.0}, kValueCodecs);
    const auto u = to_u64_view<double>(f);
    EXPECT_EQ(u->get_val(0), f64_to_u64(-1.0));
    // The mapping from double to u64 keeps the order, so a range of mapped bounds selects the same
    // rows as the range of doubles: 0.0 to 5.0 finds 2.0 and not -1.0.
    Rows rows;
    u->row_ids_in_value_range(f64_to_u64(0.0), f64_to_u64(5.0), 0, 2, rows);
    EXPECT_EQ(rows, Rows{1});
}

// A multivalued index of 10 docs where doc d has d % 3 values; values are the doc ids times 10 plus the value's
// position, so every value says who owns it.
struct MultiFixture {
    // Starts with the leading 0, and the constructor then adds one end per doc, giving 11 entries
    // for 10 docs: 0, 0, 1, 3, 3, 4, 6, 6, 7, 9, 9. Docs 0, 3, 6 and 9 have no values.
    std::vector<std::uint32_t> starts{0};
    std::vector<std::uint64_t> values;
    MultiFixture() {
        for (std::uint32_t d = 0; d < 10; ++d) {
            for (std::uint32_t k = 0; k < d % 3; ++k) values.push_back(d * 10 + k);
            starts.push_back(static_cast<std::uint32_t>(values.size()));
        }
    }
    // Lays out a whole column: the index with its cardinality byte, the values, then the index
    // length as a little-endian u32 that tells the opener where to split. The length must be taken
    // before the values are appended.
    Column<std::uint64_t> column() const {
        std::vector<std::uint8_t> bytes{2};
        MUST(serialize_multivalued_index(starts, bytes));
        const auto index_len = static_cast<std::uint32_t>(bytes.size());
        const auto v = testing::write_values(values, kValueCodecs);
        bytes.insert(bytes.end(), v.begin(), v.end());
        append_u32_le(bytes, index_len);
        return MUST(open_column<std::uint64_t>(SharedBytes::from_vector(bytes)));
    }
};

TEST(ColumnIndex, MultivaluedRangesAndSelect) {
    const MultiFixture fx;
    const auto col = fx.column();
    const ColumnIndex& idx = col.index();
    EXPECT_EQ(col.num_docs(), 10u);
    EXPECT_EQ(idx.value_row_range(2), (RowRange{fx.starts[2], fx.starts[3]}));
    EXPECT_EQ(idx.value_row_range(3), (RowRange{fx.starts[3], fx.starts[3]}));
    // The end doc is included when it is below num_docs.
    EXPECT_EQ(idx.docid_range_to_rowids({2, 4}), (RowRange{fx.starts[2], fx.starts[5]}));
    EXPECT_EQ(idx.docid_range_to_rowids({2, 10}), (RowRange{fx.starts[2], fx.starts[10]}));
    // Turns value rows into doc ids in place. Rows 4 and 5 both belong to doc 5 and row 7 to doc
    // 8, so three entries shrink to two. The rows must be ascending, and none may lie before the
    // first value of the starting doc.
    std::vector<std::uint32_t> rows = {fx.starts[5], fx.starts[5] + 1, fx.starts[8]};
    idx.select_batch_in_place(5, rows);
    EXPECT_EQ(rows, (Rows{5, 8}));
    EXPECT_DEATH(
        {
            std::vector<std::uint32_t> early = {0};
            idx.select_batch_in_place(5, early);
        },
        "assertion failed: self.start_index_column.get_val\\(docid_start\\) <= ranks\\[0\\]");
    std::vector<std::uint32_t> docs;
    // Both 50 and 51 match, but their doc is reported once.
    col.docids_in_value_range(50, 59, {0, 10}, docs);
    EXPECT_EQ(docs, Rows{5});
    col.docids_in_value_range(0, ~0ull, {4, 8}, docs);
    EXPECT_EQ(docs, (Rows{4, 5, 7, 8}));  // doc 8 is the end doc, seen through the inclusive end
    EXPECT_EQ(col.first(2), 20u);
    EXPECT_EQ(col.first(3), std::nullopt);
}

TEST(ColumnIndex, OptionalAndEmptyAndFull) {
    std::vector<std::uint8_t> bytes{1};
    // Docs 0, 1, 2 and 4 own the values 40, 10, 30 and 20 in that order; doc 3 has none. From doc
    // 3 on, doc ids and value rows differ, so the matches at value rows 2 and 3 must come back as
    // docs 2 and 4.
    serialize_optional_index(std::vector<std::uint32_t>{0, 1, 2, 4}, 5, bytes);
    const auto index_len = static_cast<std::uint32_t>(bytes.size());
    const auto v = testing::write_values({40, 10, 30, 20}, kValueCodecs);
    bytes.insert(bytes.end(), v.begin(), v.end());
    append_u32_le(bytes, index_len);
    const auto col = MUST(open_column<std::uint64_t>(SharedBytes::from_vector(bytes)));
    EXPECT_EQ(col.num_docs(), 5u);
    std::vector<std::uint32_t> docs;
    col.docids_in_value_range(15, 35, {0, 5}, docs);
    EXPECT_EQ(docs, (Rows{2, 4}));
    // The view shows one value per doc and puts the default where a doc has none. The default
    // takes part in range scans: 20 to 26 finds doc 3 through its 25 and doc 4 through its 20.
    const auto view = first_value_view(col, std::uint64_t{25});
    EXPECT_EQ(view.get_val(3), 25u);
    EXPECT_EQ(view.get_val(4), 20u);
    EXPECT_EQ(view.min_val(), 10u);
    EXPECT_EQ(view.val_count(), 5u);
    EXPECT_EQ(range<std::uint64_t>(view, 20, 26), (Rows{3, 4}));

    // The index still reports its 100 docs, but the view has no entries at all, not 100 defaults.
    // The values are borrowed from the other column to show that the index decides.
    const Column<std::uint64_t> empty(ColumnIndex(ColumnIndex::Empty{100}), col.values());
    EXPECT_EQ(empty.num_docs(), 100u);
    EXPECT_EQ(first_value_view(empty, std::uint64_t{0}).val_count(), 0u);
    EXPECT_EQ(first_value_view(empty, std::uint64_t{0}).iter_vals()->next(), std::nullopt);
    std::vector<std::uint32_t> some = {1, 2};
    empty.index().select_batch_in_place(0, some);
    EXPECT_TRUE(some.empty());
    EXPECT_EQ(empty.index().value_row_range(7), RowRange{});

    // With a full index the doc id is the value row, so doc 1 reads 10 and the default plays no
    // part.
    const Column<std::uint64_t> full(ColumnIndex(ColumnIndex::Full{}), col.values());
    EXPECT_EQ(first_value_view(full, std::uint64_t{99}).get_val(1), 10u);
}

TEST(ColumnIndex, OpenErrors) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        IoErrorKind kind;
        std::string text;
    };
    // An empty buffer is reported as UnexpectedEof, while content that cannot be interpreted is
    // InvalidData. In the third case none of the bytes after the cardinality has its high bit set,
    // so the VInt does not end.
    const Case cases[] = {
        {"empty", {}, IoErrorKind::UnexpectedEof, "Failed to deserialize column index. Empty buffer."},
        {"cardinality 3", {3}, IoErrorKind::InvalidData, "Invalid data"},
        {"optional VInt cut", {1, 0x05, 0x00, 0x00}, IoErrorKind::InvalidData, "Reach end of buffer while reading VInt"},
        {"multivalued codec", {2, 7}, IoErrorKind::InvalidData, "Failed to read codec type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = open_column_index(SharedBytes::from_vector(c.bytes));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind(), c.kind);
        EXPECT_EQ(r.error().message(), c.text);
    }
    // Two bytes cannot hold the trailing four-byte index length. In the second input the length is
    // there but says 9, with one byte in front of it.
    for (const auto& bad : {std::vector<std::uint8_t>{1, 2}, std::vector<std::uint8_t>{0, 9, 0, 0, 0}}) {
        EXPECT_FALSE(open_column<std::uint64_t>(SharedBytes::from_vector(bad)).has_value());
    }
}

// Start offsets whose codec stores no bits per row: [codec][stats][line][width 0]. The row count costs no bytes.
std::vector<std::uint8_t> zero_width_offsets(CodecType codec, std::uint64_t min_value, std::uint32_t rows,
                                             std::uint64_t slope = 0, std::uint64_t intercept = 0) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(codec)};
    ColumnStats stats;
    // An equal minimum and maximum make the amplitude 0, so a bit-packed column needs width 0 and
    // each row reads min_value.
    stats.min_value = min_value;
    stats.max_value = min_value;
    stats.num_rows = rows;
    stats.serialize(out);
    // The linear form also stores its line and an explicit width byte. With width 0 the offsets
    // are the line's own values plus min_value.
    if (codec == CodecType::Linear) {
        Line{slope, intercept}.serialize(out);
        out.push_back(0);
    }
    return out;
}

// Puts the cardinality byte in front, which turns bare start offsets into a complete multivalued
// index.
std::vector<std::uint8_t> multivalued(std::vector<std::uint8_t> offsets) {
    offsets.insert(offsets.begin(), 2);
    return offsets;
}

// A damaged header announced up to 2^32 - 1 docs of offsets that take no bytes, and the opener read every one of
// them: a few bytes held a search for minutes. Such offsets are now judged from their formula.
TEST(ColumnIndex, ZeroWidthStartOffsetsAreJudgedWithoutReadingEveryRow) {
    // The largest row count a u32 can hold. The last offset closes the last doc, so the number of
    // docs is one less.
    constexpr std::uint32_t kMostRows = 0xFFFFFFFFu;
    constexpr std::uint64_t kTwo32 = std::uint64_t{1} << 32;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::uint32_t> num_docs;  // none: refused
    };
    // Offsets are read as u32, so a constant 3 * 2^32 counts as 0 and is accepted, while 5 does
    // not start at 0. A slope of 1 adds less than 2^32 in total over these rows, which shifts down
    // to 0 throughout. A falling slope of 2 reads 2^32 - 1 up to row 2^31 and 2^32 - 2 after it;
    // that drop lies within the rows, so it is refused.
    const Case cases[] = {
        // The fuzzer's input: bit-packed offsets of width 0 over 1,128,246,360 rows.
        {"fuzzer's constant 0", testing::unhex("02 00 80 58 80 80 58 58 7E 19 A4"), 1128246359u},
        {"constant 0", multivalued(zero_width_offsets(CodecType::Bitpacked, 0, kMostRows)), kMostRows - 1},
        {"constant 0 in the low 32 bits", multivalued(zero_width_offsets(CodecType::Bitpacked, kTwo32 * 3, kMostRows)),
         kMostRows - 1},
        {"constant 5", multivalued(zero_width_offsets(CodecType::Bitpacked, 5, kMostRows)), std::nullopt},
        {"line below one row per 2^32 docs", multivalued(zero_width_offsets(CodecType::Linear, 0, kMostRows, 1)),
         kMostRows - 1},
        {"line from 5", multivalued(zero_width_offsets(CodecType::Linear, 0, kMostRows, kTwo32, 5)), std::nullopt},
        // 6 rows per doc: the line's product wraps past 2^64 near doc 715,827,883, and the offsets fall there.
        {"line that wraps", multivalued(zero_width_offsets(CodecType::Linear, 0, kMostRows, 6 * kTwo32)), std::nullopt},
        // A falling slope of 1: offsets 0, then 2^32 - 1 up to the last row.
        {"falling slope of 1", multivalued(zero_width_offsets(CodecType::Linear, 0, kMostRows, ~std::uint64_t{0})),
         kMostRows - 1},
        {"falling slope of 2", multivalued(zero_width_offsets(CodecType::Linear, 0, kMostRows, ~std::uint64_t{1})),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // open_column_values expects the codec byte first, so the cardinality byte is cut off.
        const auto starts = MUST(open_column_values<std::uint32_t>(SharedBytes::from_vector(c.bytes).slice_from(1)));
        const StartOffsetsCheck check = check_start_offsets(*starts);
        // A count of 0 values read shows that the verdict came from the formula; the result alone
        // could not tell it from a full scan.
        EXPECT_EQ(check.values_read, 0u);
        EXPECT_EQ(check.ascending_from_zero, c.num_docs.has_value());
        const auto opened = open_column_index(SharedBytes::from_vector(c.bytes));
        if (c.num_docs) {
            ASSERT_TRUE(opened.has_value()) << opened.error().message();
            EXPECT_EQ(opened->num_docs(0), *c.num_docs);
        } else {
            ASSERT_FALSE(opened.has_value());
            EXPECT_EQ(opened.error().message(), "multivalued index: start offsets not ascending from 0");
        }
    }
}

// The formula against reading every offset, over slopes at each edge of its reasoning: no wrap, a wrap that falls
// (2^64 - slope >= 2^32), and the falling slopes below 2^32 whose offsets stay level up to t * (n - 1) = 2^32.
TEST(ColumnIndex, ZeroWidthStartOffsetsAgreeWithReadingThem) {
    constexpr std::uint64_t kTwo32 = std::uint64_t{1} << 32;
    constexpr std::uint64_t kMax = ~std::uint64_t{0};
    // With 4097 rows the last row is 4096: kMax / 4096 times 4096 still fits in 64 bits, whereas
    // kMax / 4095 times 4096 wraps. The values written as 0 minus something are falling slopes,
    // and 2^20 and 2^20 + 1 lie on either side of the level edge for that row count.
    std::vector<std::uint64_t> slopes = {0,         1,           kTwo32,           3 * kTwo32,       kMax / 4096,
                                         kMax / 4095, kMax / 2,  kMax / 2 + 1,     kMax,             kMax - 1,
                                         kMax - (kTwo32 - 1),    kMax - kTwo32,    kMax - kTwo32 + 2,
                                         0 - (kTwo32 >> 12),     0 - ((kTwo32 >> 12) + 1), kMax - 999999};
    std::mt19937_64 rng(7);
    // Adds eight slopes from the full range and eight small falling ones, so 32 slopes meet 6 row
    // counts and 3 intercepts in 576 combinations.
    for (int i = 0; i < 8; ++i) {
        slopes.push_back(rng());
        slopes.push_back(0 - (rng() >> 32));
    }
    // 4097 rows put t = 2^20 exactly on the level edge; 4098 one past it.
    const std::uint32_t row_counts[] = {1, 2, 3, 100, 4097, 4098};
    // 7 * 2^32 reads as 0 in a u32 and must behave like intercept 0, while 1 moves the first
    // offset off 0.
    const std::uint64_t intercepts[] = {0, 7 * kTwo32, 1};
    for (std::uint64_t slope : slopes) {
        for (std::uint32_t n : row_counts) {
            for (std::uint64_t intercept : intercepts) {
                SCOPED_TRACE(::testing::Message() << "slope " << slope << ", rows " << n << ", intercept " << intercept);
                const auto starts = MUST(open_column_values<std::uint32_t>(
                    SharedBytes::from_vector(zero_width_offsets(CodecType::Linear, 0, n, slope, intercept))));
                // The reference answer by plain reading: the first offset is 0 and no later one is
                // below its predecessor. For a single row the loop does not run and the first
                // condition decides.
                bool ascending = starts->get_val(0) == 0;
                for (std::uint32_t r = 1; r < n && ascending; ++r) ascending = starts->get_val(r) >= starts->get_val(r - 1);
                EXPECT_EQ(check_start_offsets(*starts).ascending_from_zero, ascending);
            }
        }
    }
}

TEST(ColumnIndex, StoredStartOffsetsAreReadUntilOneFalls) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> offsets;
        bool ascending;
        std::uint64_t values_read;
    };
    // Offsets with stored bits have to be read, but reading ends at the first violation. In 0, 3,
    // 2, 9, 9 the third value falls, so three are read; a first value of 1 ends the check after
    // one.
    const Case cases[] = {
        {"ascending", {0, 2, 2, 5}, true, 4},
        {"not from 0", {1, 2, 3}, false, 1},
        {"falls", {0, 3, 2, 9, 9}, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes;
        // No cardinality byte goes in front here, because the offsets are opened directly as
        // column values.
        MUST(serialize_multivalued_index(c.offsets, bytes));
        const auto starts = MUST(open_column_values<std::uint32_t>(SharedBytes::from_vector(bytes)));
        const StartOffsetsCheck check = check_start_offsets(*starts);
        EXPECT_EQ(check.ascending_from_zero, c.ascending);
        EXPECT_EQ(check.values_read, c.values_read);
    }
}

}  // namespace
}  // namespace fendra::columnar
