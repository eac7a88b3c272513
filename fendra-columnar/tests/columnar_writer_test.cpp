// The columnar writer: operation log bytes, cardinality and numerical type, refusals, memory count, replay in a new
// row order, sort order, and the file it serializes.
#include "fendra-columnar/src/columnar/writer/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fendra-columnar/src/columnar/writer/column_writers.hpp"
#include "fendra-columnar/tests/columnar_fixture.hpp"
#include "fendra-columnar/tests/test_util.hpp"

namespace fendra::columnar {
namespace {

using testing::Bytes;
using testing::ModelColumn;

std::string hex_of(const EncodedOperation& op) { return testing::hex(Bytes(op.span().begin(), op.span().end())); }

// In these cases the first byte carries a kind and a length: 0x40 marks a value, its absence a new
// row, and the low bits count the payload bytes that follow. Row 300 is 0x012C, so two
// little-endian bytes follow 02.
TEST(ColumnOperation, Encodings) {
    Ipv6Addr ip;
    ip.octets[0] = 0x20;
    struct Case {
        const char* name;
        EncodedOperation op;
        const char* hex;
    };
    // Numericals put a type code first: 0 for i64, 1 for u64, 2 for f64. Zero integers add no
    // bytes after it, so i64 0 and u64 0 differ just in that code, while an f64 keeps its full
    // eight bytes (49 is 0x40 + 9). An id has no type code, so id 0 shrinks to the single byte 40.
    const Case cases[] = {
        {"new row 0", encode_new_row(0), "00"},
        {"new row 300", encode_new_row(300), "02 2C 01"},
        {"bool true", encode_bool(true), "41 01"},
        {"i64 0", encode_numerical(NumericalValue::from_i64(0)), "41 00"},
        {"u64 0", encode_numerical(NumericalValue::from_u64(0)), "41 01"},
        {"i64 -1", encode_numerical(NumericalValue::from_i64(-1)), "42 00 01"},
        {"f64 0", encode_numerical(NumericalValue::from_f64(0.0)), "49 02 00 00 00 00 00 00 00 00"},
        {"id 0", encode_unordered_id(0), "40"},
        {"id 1", encode_unordered_id(1), "41 01"},
        {"ip", encode_ip(ip), "50 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex_of(c.op), c.hex);
    }
    // Round trip of the numerical payloads at the edges.
    for (const NumericalValue v :
         {NumericalValue::from_i64(std::numeric_limits<std::int64_t>::min()), NumericalValue::from_i64(-300),
          NumericalValue::from_i64(std::numeric_limits<std::int64_t>::max()), NumericalValue::from_u64(~std::uint64_t{0}),
          NumericalValue::from_f64(-2.5)}) {
        const EncodedOperation op = encode_numerical(v);
        // Decoding advances this span past the operation it read. It has to end up empty, or the
        // next operation in a log would be read from the wrong place.
        std::span<const std::uint8_t> cursor = op.span();
        const auto decoded = column_operation_deserialize(cursor);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->numerical(), v);
        EXPECT_TRUE(cursor.empty());
    }
}

TEST(ColumnWriter, CardinalityAndReplayInANewOrder) {
    // One arena serves each of these writers, and replay reads from it again, so it must outlive
    // them.
    stacker::MemoryArena arena;
    ColumnWriter full, optional, multi;
    for (std::uint32_t r = 0; r < 3; ++r) full.record(r, encode_bool(true), arena);
    EXPECT_EQ(full.final_cardinality(3), Cardinality::Full);
    // The writer cannot know about trailing empty rows while recording. Rows 0 to 2 are full for a
    // 3-row file, but the same log is optional once the file has 4.
    EXPECT_EQ(full.final_cardinality(4), Cardinality::Optional);
    // Starting at row 3 skips rows 0 to 2, so the gap is known at once, without waiting for the
    // row count.
    optional.record(3, encode_bool(true), arena);
    EXPECT_EQ(optional.cardinality, Cardinality::Optional);
    multi.record(5, encode_bool(true), arena);
    multi.record(5, encode_bool(false), arena);
    EXPECT_EQ(multi.cardinality, Cardinality::Multivalued);
    std::vector<std::uint8_t> log;
    multi.operations_in_row_order(arena, std::nullopt, log);
    // The row marker 01 05 is written once for both values, which follow as true (41 01) and false
    // (41 00).
    EXPECT_EQ(testing::hex(log), "01 05 41 01 41 00");
    // No values over 12 rows means each row is missing its value; with 0 rows nothing is missing,
    // so the column counts as full.
    EXPECT_EQ(ColumnWriter{}.final_cardinality(12), Cardinality::Optional);
    EXPECT_EQ(ColumnWriter{}.final_cardinality(0), Cardinality::Full);

    // Rows a; b; c, d with old-to-new [2, 0, 1]: new row 0 b, 1 c d, 2 a.
    ColumnWriter text;
    text.record(0, encode_unordered_id(0), arena);
    text.record(1, encode_unordered_id(1), arena);
    text.record(2, encode_unordered_id(2), arena);
    text.record(2, encode_unordered_id(3), arena);
    const std::uint32_t mapping[] = {2, 0, 1};
    text.operations_in_row_order(arena, std::span<const std::uint32_t>(mapping), log);
    // Old row 1 comes first (00, then id 1), then old row 2 under marker 01 01 with ids 2 and 3 in
    // their original order, then old row 0 under 01 02 with id 0. The log still held the earlier
    // replay, so the exact match also shows that its contents are replaced, not appended to.
    EXPECT_EQ(testing::hex(log), "00 41 01 01 01 41 02 41 03 01 02 40");
}

// Serializing consumes the writer, so it is taken by value and callers must move theirs in.
Bytes serialized(ColumnarWriter w, std::uint32_t rows, std::optional<std::span<const std::uint32_t>> mapping = std::nullopt) {
    sstable::VecSink sink;
    MUST(std::move(w).serialize(rows, mapping, sink));
    return sink.take();
}

// Records one value per row and reads the type back from the written file, since the choice is
// made at serialization and not while recording.
ColumnType numerical_type_after(const std::vector<NumericalValue>& values) {
    ColumnarWriter w;
    for (std::uint32_t i = 0; i < values.size(); ++i) MUST(w.record_numerical(i, "x", values[i]));
    const auto reader = MUST(ColumnarReader::open(FileSlice::from_vector(serialized(std::move(w), static_cast<std::uint32_t>(values.size())))));
    return MUST(reader.read_columns("x"))[0].column_type();
}

TEST(ColumnarWriter, NumericalTypeChosenAtSerialization) {
    // The largest int64 is 2^63 - 1, yet the cases show the I64 limit is strict: 2^63 - 2 still
    // becomes I64 and 2^63 - 1 becomes U64. A negative value together with 2^63 fits neither
    // integer type, which leaves F64.
    const std::uint64_t two63 = std::uint64_t{1} << 63;
    struct Case {
        const char* name;
        std::vector<NumericalValue> values;
        ColumnType type;
    };
    const Case cases[] = {
        {"i64 -1 then u64 5", {NumericalValue::from_i64(-1), NumericalValue::from_u64(5)}, ColumnType::I64},
        {"u64 2^63 - 2", {NumericalValue::from_u64(two63 - 2)}, ColumnType::I64},
        {"u64 2^63 - 1", {NumericalValue::from_u64(two63 - 1)}, ColumnType::U64},
        {"i64 -1 and u64 2^63", {NumericalValue::from_i64(-1), NumericalValue::from_u64(two63)}, ColumnType::F64},
        {"an f64", {NumericalValue::from_u64(1), NumericalValue::from_f64(0.5)}, ColumnType::F64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numerical_type_after(c.values), c.type);
    }
    ColumnarWriter forced;
    // A declared type turns the late choice into an immediate check: the i64 1 is refused although
    // its value would fit U64, because the kind passed in is what counts.
    MUST(forced.record_column_type("x", ColumnType::U64, false));
    MUST(forced.record_numerical(0, "x", NumericalValue::from_u64(1)));
    const auto refused = forced.record_numerical(1, "x", NumericalValue::from_i64(1));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "Input type forbidden. This column has been forced to type U64, received I64");
}

TEST(ColumnarWriter, ANameWithByteZeroIsRefusedExceptForText) {
    // The explicit length keeps the zero byte and the "b" after it.
    const std::string name("a\0b", 3);
    ColumnarWriter w;
    const std::uint8_t bytes[] = {1};
    const IoResult<void> results[] = {
        w.record_numerical(0, name, NumericalValue::from_u64(1)), w.record_bool(0, name, true),
        w.record_ip(0, name, Ipv6Addr{}), w.record_datetime(0, name, DateTime{1}), w.record_bytes(0, name, bytes),
        w.record_column_type(name, ColumnType::Str, false)};
    for (const auto& r : results) {
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "key may not contain the 0 byte");
    }
    // Text takes the name and rewrites its zero byte to the character '0'. The listing then holds
    // one column, so the six refused calls left nothing behind.
    w.record_str(0, name, "v");
    const auto reader = MUST(ColumnarReader::open(FileSlice::from_vector(serialized(std::move(w), 1))));
    const auto listed = MUST(reader.list_columns());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].first, "a0b");
    // A text column named like the rewritten form shares its key: refused, not written out of order.
    ColumnarWriter clash;
    clash.record_str(0, name, "v");
    // Both names lead to the key 61 30 62 00 04. Recording accepts the two columns separately, and
    // the collision appears when the file is written.
    clash.record_str(0, "a0b", "w");
    sstable::VecSink sink;
    EXPECT_FALSE(std::move(clash).serialize(1, std::nullopt, sink).has_value());
}

TEST(ColumnarWriter, MemoryCountOfAFreshWriter) {
    // Six registries of 4 slots; no arena counts before a value is written.
    ColumnarWriter w;
    // 6 registries * 4 slots * 8 bytes = 192 bytes.
    EXPECT_EQ(w.mem_usage(), 6u * 4 * 8);
    // A text column: its registry's arena and the common arena (2 MiB), and the new dictionary's 4 slots.
    w.record_str(0, "s", "x");
    // 192 + 2 * 1,048,576 + 32 = 2,097,376. Arenas count by the whole page, so one short string
    // moves the figure by megabytes.
    EXPECT_EQ(w.mem_usage(), 6u * 4 * 8 + 2 * 1048576u + 4 * 8);
    // A second kind adds its own arena; a second text column adds only its dictionary.
    MUST(w.record_bool(1, "b", true));
    w.record_str(1, "t", "y");
    // 192 + 3 * 1,048,576 + 64 = 3,145,984. The second text column shares both arenas already
    // counted and adds 32 bytes for its dictionary.
    EXPECT_EQ(w.mem_usage(), 6u * 4 * 8 + 3 * 1048576u + 2 * 4 * 8);
}

// Rows are ordered by their first value and ties keep ascending row order in both directions.
TEST(ColumnarWriter, SortOrder) {
    ColumnarWriter w;
    MUST(w.record_numerical(0, "x", NumericalValue::from_f64(0.0)));
    // -0.0 must sort before 0.0. Plain `<` treats them as equal and would leave row 0 ahead of row
    // 1.
    MUST(w.record_numerical(1, "x", NumericalValue::from_f64(-0.0)));
    MUST(w.record_numerical(2, "x", NumericalValue::from_f64(3.0)));
    MUST(w.record_numerical(2, "x", NumericalValue::from_f64(-9.0)));  // later values of a row are ignored
    MUST(w.record_numerical(4, "x", NumericalValue::from_f64(-1.0)));
    // Row 3 has no value: it scores 0.0 and keeps its place among the equal 0.0 rows.
    EXPECT_EQ(w.sort_order("x", 5, false), (std::vector<std::uint32_t>{4, 1, 0, 3, 2}));
    // Not the ascending list reversed, which would put row 3 before row 0: the equal rows 0 and 3
    // stay in row order.
    EXPECT_EQ(w.sort_order("x", 5, true), (std::vector<std::uint32_t>{2, 0, 3, 1, 4}));
    // An unknown column gives an empty order, while a column declared without values, checked at
    // the end, gives the identity order.
    EXPECT_TRUE(w.sort_order("nothing", 5, false).empty());
    MUST(w.record_datetime(1, "d", DateTime{7}));
    // Rows 0 and 2 have no date and score 0, below the 7 of row 1.
    EXPECT_EQ(w.sort_order("d", 3, false), (std::vector<std::uint32_t>{0, 2, 1}));
    ColumnarWriter empty;
    MUST(empty.record_column_type("x", ColumnType::I64, false));
    EXPECT_EQ(empty.sort_order("x", 3, false), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(ColumnarWriter, FileLayout) {
    ColumnarWriter w;
    // Text is recorded before the number to show that file order follows the keys, not the calls.
    w.record_str(0, "a", "t");
    MUST(w.record_numerical(0, "a", NumericalValue::from_i64(4)));
    MUST(w.record_bool(0, "ab", true));
    const Bytes file = serialized(std::move(w), 1);
    const auto reader = MUST(ColumnarReader::open(FileSlice::from_vector(file)));
    std::vector<std::string> keys;
    std::uint64_t expected_start = 0;
    for (const auto& [name, h] : MUST(reader.list_columns())) {
        Bytes key;
        // Rebuilds each key from the listed name and type, so the expected bytes check the type
        // codes and the order together.
        append_column_key(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()), h.column_type(), key);
        keys.push_back(testing::hex(key));
        EXPECT_EQ(h.bytes().start(), expected_start);  // ranges touch, from 0
        // Each column must begin where the previous one ended, so a gap or overlap in the data
        // fails here.
        expected_start = h.bytes().end();
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"61 00 00", "61 00 04", "61 62 00 05"}));

    // A numerical column whose values stop before the last row is optional; DateTime is I64 with another key code.
    ColumnarWriter n, d;
    MUST(n.record_numerical(0, "x", NumericalValue::from_i64(-5)));
    MUST(n.record_numerical(1, "x", NumericalValue::from_i64(8)));
    MUST(d.record_datetime(0, "x", DateTime{-5}));
    MUST(d.record_datetime(1, "x", DateTime{8}));
    Bytes nf = serialized(std::move(n), 3), df = serialized(std::move(d), 3);
    // The two types differ by one key byte of the same width, so the sizes match while the
    // contents do not.
    EXPECT_EQ(nf.size(), df.size());
    EXPECT_NE(nf, df);
    // The reader and handle are temporaries gone after this statement, so the column must keep its
    // own hold on the bytes it reads.
    const auto col = MUST(MUST(MUST(ColumnarReader::open(FileSlice::from_vector(nf))).read_columns("x"))[0].open_as_u64());
    EXPECT_TRUE(std::holds_alternative<OptionalIndex>(col.index().variant()));

    // The empty writer: an empty directory and the footer.
    EXPECT_EQ(serialized(ColumnarWriter{}, 4), testing::write_columnar({}, 4));
}

TEST(ColumnarWriter, SortValuesWithinRow) {
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted);
        ColumnarWriter w;
        // The third argument asks for values to be sorted within each row. The dictionary gives
        // "a" ordinal 0 and "b" ordinal 1, so b, a, b reads 1, 0, 1 as recorded and 0, 1, 1 when
        // sorted; the duplicate stays in both.
        MUST(w.record_column_type("f", ColumnType::Str, sorted));
        for (const char* v : {"b", "a", "b"}) w.record_str(0, "f", v);
        const auto reader = MUST(ColumnarReader::open(FileSlice::from_vector(serialized(std::move(w), 1))));
        const auto ords = MUST(MUST(reader.read_columns("f"))[0].open_as_u64());
        std::vector<std::uint64_t> got;
        // All three values belong to row 0, so value positions 0 to 2 are that row's values in
        // stored order.
        for (std::uint32_t k = 0; k < 3; ++k) got.push_back(ords.values()->get_val(k));
        EXPECT_EQ(got, sorted ? (std::vector<std::uint64_t>{0, 1, 1}) : (std::vector<std::uint64_t>{1, 0, 1}));
    }
}

TEST(ColumnarWriter, DeclaredColumnsWithoutValues) {
    // Declaring a column is enough to have it written. The text column gets an empty dictionary
    // and an optional index with 12 missing rows, and the numerical one keeps its declared U64
    // with no values to infer a type from.
    ColumnarWriter w;
    MUST(w.record_column_type("s", ColumnType::Str, false));
    MUST(w.record_column_type("n", ColumnType::U64, false));
    const auto reader = MUST(ColumnarReader::open(FileSlice::from_vector(serialized(std::move(w), 12))));
    const auto s = std::get<StrColumn>(MUST(MUST(reader.read_columns("s"))[0].open()));
    EXPECT_EQ(s.num_terms(), 0u);
    EXPECT_TRUE(std::holds_alternative<OptionalIndex>(s.ordinals.index().variant()));
    EXPECT_EQ(MUST(reader.read_columns("n"))[0].column_type(), ColumnType::U64);
}

}  // namespace
}  // namespace fendra::columnar
