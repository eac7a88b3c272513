// The .fast file: footer and directory, finding columns by name and type, opening them, and refusing damage.
#include "fendra-columnar/src/columnar/reader.hpp"

#include <gtest/gtest.h>

#include "fendra-columnar/tests/columnar_fixture.hpp"
#include "fendra-columnar/tests/test_util.hpp"
#include "fendra-sstable/src/writer.hpp"

namespace fendra::columnar {
namespace {

using testing::Bytes;
using testing::ModelColumn;

// The parameter is taken by value, so a named buffer is copied and the test keeps its own bytes to
// damage or compare later, while a temporary is moved in.
FileSlice slice_of(Bytes bytes) { return FileSlice::from_vector(std::move(bytes)); }

// Runs the checks in the order a caller would meet them: footer and directory, then the listing,
// then opening each column. The first failure's message is returned, and an empty string means
// each step succeeded. Values are not read or compared, so a damaged value byte that still opens
// gives an empty string.
std::string error_of(const Bytes& file) {
    auto reader = ColumnarReader::open(slice_of(file));
    if (!reader) return reader.error().message();
    auto columns = reader->list_columns();
    if (!columns) return columns.error().message();
    for (const auto& [name, handle] : *columns) {
        auto opened = handle.open();
        if (!opened) return opened.error().message();
    }
    return "";
}

// A file whose directory holds the given keys with touching ranges over `data`.
Bytes file_with_directory(const std::vector<std::pair<Bytes, sstable::ByteRange>>& keys, Bytes data,
                          std::uint32_t num_rows) {
    // Builds the file by hand so that the directory can hold keys and ranges the columnar writer
    // would not produce. The order on disk is column data, directory table, then a 20-byte footer:
    // directory length (8 bytes), row count (4), version and magic (8).
    sstable::VecSink sink;
    sstable::SSTableWriter<sstable::RangeValueWriter> writer(sink);
    // Keys go in exactly as the caller lists them. Neither the keys nor the ranges are checked
    // against `data`, which is what lets the damage cases below describe impossible columns.
    for (const auto& [key, range] : keys) MUST(writer.insert(key, range));
    MUST(std::move(writer).finish());
    // The directory has to be finished before its bytes are taken, because its final size goes
    // into the footer.
    const Bytes directory = sink.take();
    Bytes file = std::move(data);
    file.insert(file.end(), directory.begin(), directory.end());
    append_u64_le(file, directory.size());
    append_u32_le(file, num_rows);
    file.insert(file.end(), kColumnarVersionAndMagic.begin(), kColumnarVersionAndMagic.end());
    return file;
}

// The directory key is the name, a zero byte and the one-byte type code, so ("x", 9) becomes 78 00
// 09. The zero byte marks where the name ends.
Bytes key(std::string_view name, std::uint8_t code) {
    Bytes k(name.begin(), name.end());
    k.push_back(0);
    k.push_back(code);
    return k;
}

TEST(ColumnarFile, EmptyFileIsAnEmptyTableAndTheFooter) {
    // The 7 rows come from the footer alone: with no column to count them, the row count has to
    // survive in its own field, the 07 00 00 00 after the directory length.
    const Bytes file = testing::write_columnar({}, 7);
    // An empty table: end marker, no index, transducer length 0, footer (index offset 4, 0 terms, version 3).
    EXPECT_EQ(testing::hex(file),
              "00 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00 "
              "20 00 00 00 00 00 00 00 07 00 00 00 01 00 00 00 02 71 77 42");
    const auto reader = MUST(ColumnarReader::open(slice_of(file)));
    EXPECT_EQ(reader.num_rows(), 7u);
    EXPECT_TRUE(MUST(reader.list_columns()).empty());
    EXPECT_TRUE(MUST(reader.read_columns("a")).empty());
}

// Each stored bit counts steps of the gcd above the minimum. Row 0 takes the lowest bit: 5 + 2 * 0
// = 5, and row 1 the next: 5 + 2 * 1 = 7. The four stats are small enough for one byte each,
// written with the top bit set, so 5 appears as 85.
TEST(ColumnarFile, GoldenBytesOfOneFullU64Column) {
    const Bytes file = testing::write_columnar({{"a", ColumnType::U64, {{5}, {7}}, {}, {}}}, 2);
    // Column: index code 0 (full); values: codec 0 (bitpacked), stats min 5, gcd 2, amplitude 1, rows 2, then the
    // bits 0b10; index length 1 (u32). Then the directory table with key 61 00 01 -> 0..11 and the footer.
    const Bytes column(file.begin(), file.begin() + 11);
    EXPECT_EQ(testing::hex(column), "00 00 85 82 81 82 02 01 00 00 00");
    const auto reader = MUST(ColumnarReader::open(slice_of(file)));
    const auto handles = MUST(reader.read_columns("a"));
    ASSERT_EQ(handles.size(), 1u);
    // The handle's slice is the column's own range, without the directory and footer that follow
    // it.
    EXPECT_EQ(handles[0].bytes().len(), 11u);
    const auto c = *column_of<std::uint64_t>(MUST(handles[0].open()));
    EXPECT_EQ(c.first(0), 5u);
    EXPECT_EQ(c.first(1), 7u);
}

TEST(ColumnarFile, ColumnsOfOneNameComeInTypeCodeOrder) {
    // Listed on purpose in another order than the file's. Keys compare as bytes, so after the
    // shared 61 the zero byte of "a" comes before the 2E of "a.b" and the 62 of "ab"; within "a",
    // code 0 (I64) precedes code 4 (Str).
    const std::vector<ModelColumn> columns = {
        {"a", ColumnType::Str, {}, {{"x"}, {}, {"y", "x"}}, {}},
        {"a", ColumnType::I64, {{i64_to_u64(-3)}, {i64_to_u64(4)}, {}}, {}, {}},
        {"ab", ColumnType::Bool, {{1}, {0}, {1}}, {}, {}},
        {"a.b", ColumnType::U64, {{1}, {2}, {3}}, {}, {}},
    };
    const auto reader = MUST(ColumnarReader::open(slice_of(testing::write_columnar(columns, 3))));
    const auto listed = MUST(reader.list_columns());
    std::vector<std::pair<std::string, ColumnType>> names;
    for (const auto& [name, handle] : listed) names.emplace_back(name, handle.column_type());
    const std::vector<std::pair<std::string, ColumnType>> expected = {
        {"a", ColumnType::I64}, {"a", ColumnType::Str}, {"a.b", ColumnType::U64}, {"ab", ColumnType::Bool}};
    EXPECT_EQ(names, expected);

    const auto a = MUST(reader.read_columns("a"));
    // Two, not four: "a.b" and "ab" also start with "a", but their keys have no zero byte right
    // after it.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].column_type(), ColumnType::I64);
    EXPECT_EQ(a[1].column_type(), ColumnType::Str);
    // The indexes cross because the model lists the text column first while the file puts I64
    // first. The row with "y" before "x" also shows that values keep their recorded order within a
    // row.
    EXPECT_EQ(testing::read_model("a", a[1], 3), columns[0]);
    EXPECT_EQ(testing::read_model("a", a[0], 3), columns[1]);
    const auto i64 = *column_of<std::int64_t>(MUST(a[0].open()));
    EXPECT_EQ(i64.first(0), -3);
    EXPECT_EQ(i64.first(2), std::nullopt);
    // Asking for another type than the column's gives no value instead of a conversion.
    EXPECT_FALSE(column_of<std::uint64_t>(MUST(a[0].open())).has_value());
    EXPECT_EQ(MUST(reader.read_columns("ab")).size(), 1u);
    EXPECT_TRUE(MUST(reader.read_columns("b")).empty());
}

TEST(ColumnarFile, EveryTypeOpensAsU64AndTyped) {
    Ipv6Addr ip;
    ip.octets[15] = 9;
    const std::vector<ModelColumn> columns = {
        {"f", ColumnType::F64, {{f64_to_u64(-1.5)}, {f64_to_u64(2.25)}}, {}, {}},
        {"d", ColumnType::DateTime, {{i64_to_u64(-1000)}, {}}, {}, {}},
        {"b", ColumnType::Bytes, {}, {{std::string("\xff\x00", 2)}, {"\x7f"}}, {}},
        {"ip", ColumnType::IpAddr, {}, {}, {{ip}, {ip, ip}}},
    };
    const auto reader = MUST(ColumnarReader::open(slice_of(testing::write_columnar(columns, 2))));
    for (const ModelColumn& c : columns) {
        SCOPED_TRACE(c.name);
        const auto handles = MUST(reader.read_columns(c.name));
        ASSERT_EQ(handles.size(), 1u);
        EXPECT_EQ(typed_column_type(MUST(handles[0].open())), c.type);
        EXPECT_EQ(testing::read_model(c.name, handles[0], 2), c);
    }
    const auto f = *column_of<double>(MUST(MUST(reader.read_columns("f"))[0].open()));
    EXPECT_EQ(f.first(0), -1.5);
    const auto d = *column_of<DateTime>(MUST(MUST(reader.read_columns("d"))[0].open()));
    EXPECT_EQ(d.first(0), DateTime{-1000});
    // Bytes compare unsigned: 0x7f sorts before 0xff 0x00, so its ordinal is 0.
    const auto b = MUST(MUST(reader.read_columns("b"))[0].open_as_u64());
    EXPECT_EQ(b.first(0), 1u);
    EXPECT_EQ(b.first(1), 0u);
    const auto codes = MUST(MUST(reader.read_columns("ip"))[0].open_as_u64());
    // Counts values, not distinct addresses: one in row 0 and the same address twice in row 1 make
    // 3.
    EXPECT_EQ(codes.values()->val_count(), 3u);
}

// Zero separates name from type code in the key, so a zero byte inside a name is stored as the
// character '0'. Lookup does not apply the same rewrite, so the raw name finds nothing and callers
// must ask for "x0y".
TEST(ColumnarFile, ANameWithAZeroByteIsFoundThroughItsRewrittenForm) {
    const std::string name("x\0y", 3);
    const auto reader =
        MUST(ColumnarReader::open(slice_of(testing::write_columnar({{name, ColumnType::Str, {}, {{"v"}}, {}}}, 1))));
    EXPECT_EQ(MUST(reader.read_columns("x0y")).size(), 1u);
    EXPECT_TRUE(MUST(reader.read_columns(name)).empty());
    EXPECT_EQ(MUST(reader.list_columns())[0].first, "x0y");
}

TEST(ColumnarFile, DamageIsAnErrorNeverAnOutOfBoundsRead) {
    const Bytes good = testing::write_columnar({{"a", ColumnType::U64, {{5}, {7}}, {}, {}}}, 2);
    Bytes version2 = good;
    // Offsets from the end address footer fields: 8 back is the version, 12 back the low byte of
    // the row count, 20 back the low byte of the directory length.
    version2[version2.size() - 8] = 2;
    Bytes long_directory = good;
    long_directory[long_directory.size() - 20] = 0xFF;
    Bytes more_rows = good;  // the footer claims 3 rows; the full column holds 2 values
    more_rows[more_rows.size() - 12] = 3;
    const Bytes unknown_code = file_with_directory({{key("x", 9), {0, 0}}}, {}, 0);
    const Bytes empty_key = file_with_directory({{Bytes{}, {0, 0}}}, {}, 0);
    const Bytes outside = file_with_directory({{key("x", 1), {0, 50}}}, Bytes(10, 0), 0);
    // A column ends with a 4-byte index length, so 3 bytes cannot hold even that field. Code 4
    // below is text, whose last 4 bytes are the dictionary length instead.
    const Bytes short_column = file_with_directory({{key("x", 1), {0, 3}}}, Bytes(3, 0), 0);
    const Bytes short_text = file_with_directory({{key("x", 4), {0, 3}}}, Bytes(3, 0), 0);
    // The last four bytes read as a little-endian 9, while just 2 bytes remain before them to hold
    // the dictionary.
    const Bytes long_dictionary = file_with_directory({{key("x", 4), {0, 6}}}, {0, 0, 9, 0, 0, 0}, 0);
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // The 20-byte and 19-byte cases sit on either side of the footer size: the first is long
    // enough to be parsed and fails on its contents, the second is refused for its length.
    const Case cases[] = {
        {"version 2", version2, "Invalid data"},
        {"no magic", Bytes(20, 0), "Invalid data"},
        {"shorter than the footer", Bytes(19, 0), "columnar file: 19 bytes, shorter than its footer"},
        {"directory past the file", long_directory, ""},
        {"more rows than the column covers", more_rows, "column: full index over 3 rows holds 2 values"},
        {"unknown type code", unknown_code, "Unknown column code `9`"},
        {"empty key", empty_key, "Empty column name."},
        {"range outside the column data", outside, "column directory: range 0..50 outside the 10 bytes of column data"},
        {"column shorter than its length", short_column, "column: shorter than its index length field"},
        {"text column shorter than its length", short_text, "dictionary column: shorter than its dictionary length field"},
        {"dictionary length past the column", long_dictionary, "dictionary column: dictionary length 9 past the 2 bytes before it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = error_of(c.file);
        // An empty expected text accepts whatever message comes back, as long as there is an
        // error.
        if (c.error.empty()) EXPECT_NE(error, "");
        else EXPECT_EQ(error, c.error);
    }
    // The undamaged file must open, or the errors above might come from the fixture and not from
    // the damage.
    EXPECT_EQ(error_of(good), "");
}

TEST(ColumnarFile, EveryCutOrFlippedByteFailsCleanly) {
    const std::vector<ModelColumn> columns = {
        {"n", ColumnType::U64, {{1, 2}, {}, {300}}, {}, {}},
        {"s", ColumnType::Str, {}, {{"alpha"}, {"beta"}, {}}, {}},
    };
    const Bytes good = testing::write_columnar(columns, 3);
    for (std::size_t len = 0; len < good.size(); ++len) {
        // The result is dropped because this loop checks memory access, not messages. Each prefix
        // is its own vector, so the sanitizer can see a read past its end.
        error_of(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len)));
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes damaged = good;
        // XOR with a nonzero constant changes the byte whatever it held. Some flips land in value
        // bits and still leave a readable file, so no error is demanded.
        damaged[i] ^= 0x5A;
        error_of(damaged);  // under ASan, any read past the bytes fails the test
    }
    EXPECT_EQ(error_of(good), "");
}

TEST(Dictionary, SortsValuesAndMapsUnorderedIds) {
    const std::string b = "b", a = "a", c = "c", ab = "ab";
    auto span = [](const std::string& s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
    // Ids follow first appearance, not sort order. Sorted, the terms are a, ab, b, c, so id 0
    // ("b") maps to ordinal 2, id 1 to 0, id 2 to 3 and id 3 to 1. The spans borrow from the
    // strings above, which must outlive them.
    std::vector<DictionaryEntry> entries = {{span(b), 0}, {span(a), 1}, {span(c), 2}, {span(ab), 3}};
    Bytes out;
    const TermIdMapping mapping = MUST(serialize_dictionary(entries, out));
    EXPECT_EQ(mapping.ordinals, (std::vector<std::uint32_t>{2, 0, 3, 1}));
    const auto dict = MUST(TermDictionary::from_bytes(out));
    EXPECT_EQ(dict.num_terms(), 4u);
    EXPECT_EQ(MUST(dict.term_ord(span(ab))), 1u);

    // With no terms the mapping is empty, yet the bytes written must still open as a dictionary of
    // 0 terms.
    std::vector<DictionaryEntry> none;
    Bytes empty;
    EXPECT_EQ(MUST(serialize_dictionary(none, empty)).size(), 0u);
    EXPECT_EQ(MUST(TermDictionary::from_bytes(empty)).num_terms(), 0u);
}

}  // namespace
}  // namespace fendra::columnar
