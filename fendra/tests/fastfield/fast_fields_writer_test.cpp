// The fast-field writer from a schema's fields to columns, and the segment's readers finding those columns again.
#include "fendra/src/fastfield/writer.hpp"

#include <gtest/gtest.h>

#include "fendra/src/fastfield/readers.hpp"

namespace fendra::fastfield {
namespace {

using columnar::ColumnType;

struct Built {
    Schema schema;
    std::vector<Field> fields;
};

// What one written segment looks like from outside: the opened readers, and the (name, type) pairs
// in the order list_columns() gave them, so a test can compare the whole column set at once.
struct WriterSegment {
    FastFieldReaders readers;
    std::vector<std::pair<std::string, ColumnType>> columns;
};

// Runs the whole round trip in memory: a writer built from the schema takes the documents, its
// bytes go to a sink, and the readers open those bytes with the same schema. Without a mapping the
// rows keep the order in which the documents were added.
WriterSegment write(const Schema& schema, const std::vector<Document>& docs, const indexer::DocIdMapping* mapping = nullptr) {
    auto writer = MUST(FastFieldsWriter::from_schema(schema, tokenizer_manager_default()));
    for (const Document& d : docs) MUST(writer.add_document(d));
    sstable::VecSink sink;
    // Read the count before serialize(), which is called on the moved writer and consumes it.
    const std::uint32_t rows = writer.num_docs();
    MUST(std::move(writer).serialize(sink, rows, mapping));
    auto readers = MUST(FastFieldReaders::open(FileSlice::from_vector(sink.take()), schema));
    std::vector<std::pair<std::string, ColumnType>> columns;
    for (const auto& [name, h] : MUST(readers.columnar().list_columns())) columns.emplace_back(name, h.column_type());
    return {std::move(readers), std::move(columns)};
}

// A field may appear in several pairs; the values are added in list order, which is how the tests
// give one document two values of the same field.
Document doc(std::vector<std::pair<Field, OwnedValue>> pairs) {
    Document d;
    for (auto& [f, v] : pairs) d.add(f, std::move(v));
    return d;
}

// Resolves a row in two steps: the column index turns the row into a half-open range of value
// positions, then the ordinal at each position is looked up in the dictionary. A row without
// values has an empty range and yields an empty vector.
std::vector<std::string> terms_of_row(const columnar::StrColumn& c, std::uint32_t row) {
    std::vector<std::string> out;
    std::vector<std::uint8_t> t;
    const auto r = c.ordinals.index().value_row_range(row);
    for (std::uint32_t k = r.start; k < r.end; ++k) {
        EXPECT_TRUE(MUST(c.ord_to_term(c.ordinals.values()->get_val(k), t)));
        // Copying by iterators keeps a term's full length even when it contains a zero byte, as
        // one of the facets below does.
        out.emplace_back(t.begin(), t.end());
    }
    return out;
}

// An indexed text field that isn't fast leaves no column, yet the segment still counts 2 rows,
// because the row count is handed to serialize() separately from the columns.
TEST(FastFieldsWriter, NoFastFieldNoColumn) {
    SchemaBuilder b;
    const Field url = b.add_text_field("url", TextOptions{}.set_indexing(TextFieldIndexing{}));
    const Schema schema = std::move(b).build();
    const WriterSegment s = write(schema, {doc({{url, "https://a"}}), doc({{url, "https://b"}})});
    EXPECT_TRUE(s.columns.empty());
    EXPECT_EQ(s.readers.columnar().num_rows(), 2u);
}

// One document set covers the typed columns together. The second document has no "n" and the third
// has nothing but "n", so the columns also have to represent rows without values.
TEST(FastFieldsWriter, NumbersTextDatesAndFacets) {
    SchemaBuilder b;
    const Field n = b.add_field(FieldEntry::create("n", FieldType::u64(NumericOptions{.fast = true})));
    TextOptions plain;
    // A plain flag keeps each text value as one term, so "Hello World" stays whole; the named
    // tokenizer on "words" splits and lowercases the same text.
    plain.fast = FastFieldTextOptions::flag(true);
    const Field title = b.add_text_field("title", plain);
    TextOptions tokenized;
    tokenized.fast = FastFieldTextOptions::with_tokenizer("default");
    const Field words = b.add_text_field("words", tokenized);
    // Left at the default precision, to be compared with "nanos", which receives the same instant
    // in the first document.
    const Field secs = b.add_field(FieldEntry::create("secs", FieldType::date(DateOptions{.fast = true})));
    const Field nanos = b.add_field(
        FieldEntry::create("nanos", FieldType::date(DateOptions{.fast = true, .precision = DatePrecision::Nanoseconds})));
    // No fast option is set here, and a "tags" column is still expected below.
    const Field tags = b.add_field(FieldEntry::create("tags", FieldType::facet(FacetOptions{})));
    // Gets a value in the first document but isn't fast, so it must be absent from the columns and
    // asking for its column name must fail.
    const Field slow = b.add_field(FieldEntry::create("slow", FieldType::i64(NumericOptions{})));
    const Schema schema = std::move(b).build();
    const WriterSegment s = write(schema, {
        doc({{n, std::uint64_t{5}}, {title, "Hello World"}, {words, "Hello World"}, {secs, DateTime::from_timestamp_nanos(1'500'000'000)},
             {nanos, DateTime::from_timestamp_nanos(1'500'000'000)}, {tags, FacetValue{std::string("b\0c", 3)}}, {tags, FacetValue{"a"}},
             {slow, std::int64_t{3}}}),
        doc({{secs, DateTime::from_timestamp_nanos(-1'500'000'000)}, {title, "x"}, {title, "y"}}),
        doc({{n, std::uint64_t{7}}}),
    });
    // Columns come back ordered by name, not in the order the schema declares the fields: "nanos"
    // and "secs" precede "tags", although "n" and "title" were added first.
    const std::vector<std::pair<std::string, ColumnType>> expected = {
        {"n", ColumnType::U64},       {"nanos", ColumnType::DateTime}, {"secs", ColumnType::DateTime},
        {"tags", ColumnType::Str},    {"title", ColumnType::Str},      {"words", ColumnType::Str}};
    EXPECT_EQ(s.columns, expected);

    const auto nc = *MUST(s.readers.column<std::uint64_t>("n"));
    // Rows 0 and 2 hold one value and row 1 holds none, so an optional index is enough; a row with
    // two values would need the multi-value index checked for "words".
    EXPECT_TRUE(std::holds_alternative<columnar::OptionalIndex>(nc.index().variant()));
    EXPECT_EQ(nc.first(0), 5u);
    EXPECT_EQ(nc.first(1), std::nullopt);
    EXPECT_EQ(nc.first(2), 7u);

    const auto t = *MUST(s.readers.str_column("title"));
    EXPECT_EQ(terms_of_row(t, 0), (std::vector<std::string>{"Hello World"}));
    EXPECT_EQ(terms_of_row(t, 1), (std::vector<std::string>{"x", "y"}));  // a field listed twice: one row
    const auto w = *MUST(s.readers.str_column("words"));
    EXPECT_EQ(terms_of_row(w, 0), (std::vector<std::string>{"hello", "world"}));
    EXPECT_TRUE(std::holds_alternative<columnar::MultiValueIndex>(w.ordinals.index().variant()));

    const auto sc = *MUST(s.readers.column<columnar::DateTime>("secs"));
    // The default precision cuts to whole seconds: 1.5 s is stored as 1 s. The negative case tells
    // truncation from rounding down, since -1.5 s becomes -1 s and not -2 s.
    EXPECT_EQ(sc.first(0), columnar::DateTime{1'000'000'000});
    EXPECT_EQ(sc.first(1), columnar::DateTime{-1'000'000'000});  // toward zero
    EXPECT_EQ(MUST(s.readers.column<columnar::DateTime>("nanos"))->first(0), columnar::DateTime{1'500'000'000});
    // Facet values are sorted within the row.
    EXPECT_EQ(terms_of_row(*MUST(s.readers.str_column("tags")), 0), (std::vector<std::string>{"a", std::string("b\0c", 3)}));
    // Naming a field that exists but isn't fast is an error, unlike a name the schema doesn't
    // know, which gives an empty result in SortedSegment.
    const auto not_fast = s.readers.column_name("slow");
    ASSERT_FALSE(not_fast.has_value());
    EXPECT_EQ(not_fast.error().display(), "An invalid argument was passed: 'Field \"slow\" is not configured as fast field'");
}

// Builds a JSON object value; nesting calls gives nested objects, and each value is moved in while
// its key is passed by reference.
OwnedValue object(std::vector<std::pair<std::string, OwnedValue>> entries) {
    ObjectValue o;
    for (auto& [k, v] : entries) o.insert(k, std::move(v));
    return OwnedValue(std::move(o));
}

// Each leaf of a JSON object gets its own column, named by the field and the keys on the way to
// it. Both settings of expand_dots_enabled run, since the setting changes how a dot inside a key
// is treated.
TEST(FastFieldsWriter, JsonLeavesBecomeColumnsByPath) {
    for (const bool expand : {false, true}) {
        SCOPED_TRACE(expand);
        SchemaBuilder b;
        JsonObjectOptions options;
        options.fast = FastFieldTextOptions::flag(true);
        options.expand_dots_enabled = expand;
        const Field attrs = b.add_field(FieldEntry::create("attrs", FieldType::json_object(options)));
        const Schema schema = std::move(b).build();
        // Two chains on either side of the nesting limit. "deep" puts 21 "k" keys under its own
        // key and must leave no column, without failing the document; "shallow" puts 19 there and
        // must keep its column. The lengths in between aren't pinned by this test.
        OwnedValue deep = std::uint64_t{1};
        for (int i = 0; i < 21; ++i) deep = object({{"k", std::move(deep)}});
        OwnedValue shallow = std::uint64_t{2};
        for (int i = 0; i < 19; ++i) shallow = object({{"k", std::move(shallow)}});
        const WriterSegment s = write(schema, {doc({{attrs, object({{"color", "red"},
                                                              {"n", ArrayValue{std::int64_t{1}, std::int64_t{2}}},
                                                              {"a.b", true},
                                                              {"when", DateTime::from_timestamp_nanos(1'500'000'000)},
                                                              {"deep", std::move(deep)},
                                                              {"shallow", std::move(shallow)}})}})});
        std::vector<std::string> names;
        for (const auto& [name, type] : s.columns) names.push_back(name);
        std::string shallow_name = "attrs\x01shallow";
        for (int i = 0; i < 19; ++i) shallow_name += "\x01k";
        // Byte 1 separates the path steps in a stored name. With expansion the key "a.b" becomes
        // two steps, without it the dot stays inside one. The literals are split because a hex
        // escape would otherwise swallow a following hex digit such as "a", "b" or "c".
        const std::vector<std::string> expected = {expand ? "attrs\x01" "a\x01" "b" : "attrs\x01" "a.b", "attrs\x01" "color",
                                                   "attrs\x01" "n", shallow_name, "attrs\x01" "when"};
        EXPECT_EQ(names, expected);
        // The array's two elements become two values of the same row under one column, which
        // forces the multi-value index even with a single document.
        const auto n = *MUST(s.readers.column<std::int64_t>("attrs.n"));
        EXPECT_TRUE(std::holds_alternative<columnar::MultiValueIndex>(n.index().variant()));
        // A date inside JSON keeps its half second, whereas the "secs" field above lost it.
        EXPECT_EQ(MUST(s.readers.column<columnar::DateTime>("attrs.when"))->first(0), columnar::DateTime{1'500'000'000});
        // The JSON field's bare name addresses no column because the object has only leaves below
        // it; that is an empty result, not an error.
        EXPECT_EQ(MUST(s.readers.column_name("attrs")), std::nullopt);
        // A dot in a requested path separates steps, so the unexpanded key "a.b" can only be
        // reached with its dot escaped.
        EXPECT_EQ(MUST(s.readers.column_name(expand ? "attrs.a.b" : "attrs.a\\.b")), expected[0]);
    }
}

// Configuration problems surface when the writer is built, value problems when a value is added.
TEST(FastFieldsWriter, RefusalsAndErrors) {
    SchemaBuilder b;
    TextOptions missing;
    // The tokenizer name is resolved in from_schema(), so the failure comes before any document is
    // added.
    missing.fast = FastFieldTextOptions::with_tokenizer("nowhere");
    b.add_text_field("t", missing);
    const auto refused = FastFieldsWriter::from_schema(std::move(b).build(), tokenizer_manager_default());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), "An invalid argument was passed: 'Tokenizer \"nowhere\" not found'");

    SchemaBuilder j;
    JsonObjectOptions options;
    options.fast = FastFieldTextOptions::flag(true);
    const Field attrs = j.add_field(FieldEntry::create("attrs", FieldType::json_object(options)));
    auto writer = MUST(FastFieldsWriter::from_schema(std::move(j).build(), tokenizer_manager_default()));
    // An unsupported leaf type makes add_document() return an error instead of dropping the leaf.
    // The same writer is then used for the add_value() calls on row 0.
    const auto bytes = writer.add_document(doc({{attrs, object({{"b", BytesValue{{1, 2}}}})}}));
    ASSERT_FALSE(bytes.has_value());
    EXPECT_NE(bytes.error().display().find("not implemented: Bytes support in dynamic fields is not yet implemented"),
              std::string::npos);
    // A JSON key holding byte 0: a text leaf is recorded, a number refused by the columnar writer.
    MUST(writer.add_value(0, attrs, object({{std::string("k\0", 2), "v"}})));
    // The explicit length 2 keeps the zero byte in the key; a plain literal would end at it and
    // the key would be just "k".
    const auto zero = writer.add_value(0, attrs, object({{std::string("k\0", 2), std::uint64_t{1}}}));
    ASSERT_FALSE(zero.has_value());
    EXPECT_NE(zero.error().display().find("key may not contain the 0 byte"), std::string::npos);
}

// Sorts three documents by "n" and checks that every column follows the same permutation, then
// tries the other ways of opening a column.
TEST(FastFieldsWriter, SortedSegment) {
    SchemaBuilder b;
    const Field n = b.add_field(FieldEntry::create("n", FieldType::i64(NumericOptions{.fast = true})));
    const Field ip = b.add_field(FieldEntry::create("ip", FieldType::ip_addr(IpAddrOptions{.fast = true})));
    const Schema schema = std::move(b).build();
    IpAddrValue a;
    a.octets[15] = 1;
    const std::vector<Document> docs = {doc({{n, std::int64_t{30}}, {ip, a}}), doc({{n, std::int64_t{-4}}}), doc({{n, std::int64_t{10}}})};
    auto writer = MUST(FastFieldsWriter::from_schema(schema, tokenizer_manager_default()));
    for (const Document& d : docs) MUST(writer.add_document(d));
    // The last argument false asks for ascending order. The values 30, -4, 10 give old documents
    // 1, 2, 0, so the list is indexed by new document and holds old ones.
    const std::vector<std::uint32_t> order = writer.sort_order("n", 3, false);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{1, 2, 0}));
    const indexer::DocIdMapping mapping = indexer::doc_id_mapping_from_new_to_old(order);
    sstable::VecSink sink;
    MUST(std::move(writer).serialize(sink, 3, &mapping));
    const auto readers = MUST(FastFieldReaders::open(FileSlice::from_vector(sink.take()), schema));
    const auto col = *MUST(readers.column<std::int64_t>("n"));
    // New row 0 is old document 1 with -4, and new row 2 is old document 0 with 30.
    EXPECT_EQ(col.first(0), -4);
    EXPECT_EQ(col.first(2), 30);
    // The lenient open hands out any numeric type as u64 together with the real type; the caller
    // needs that type to convert bounds the same way, as i64_to_u64(-4) does here.
    const auto lenient = *MUST(readers.open_lenient_u64_column("n"));
    EXPECT_EQ(lenient.second, ColumnType::I64);
    EXPECT_EQ(lenient.first.first(0), columnar::i64_to_u64(-4));
    // Limiting the accepted types to U64 excludes this I64 column, which gives an empty result and
    // no error.
    const ColumnType only_u64[] = {ColumnType::U64};
    EXPECT_EQ(MUST(readers.open_lenient_u64_column("n", only_u64)), std::nullopt);
    const auto ips = *MUST(readers.open_ip_column("ip"));
    // Only old document 0 had an address. It has to move to row 2 with its "n" value, leaving row
    // 0 empty.
    EXPECT_EQ(ips.first(2)->octets[15], 1);
    EXPECT_EQ(ips.first(0), std::nullopt);
    EXPECT_EQ(MUST(readers.column_name("nothing")), std::nullopt);
    // This list follows the schema's field order, so "n" comes before "ip", while the columns of a
    // written segment are listed by name.
    EXPECT_EQ(required_fast_columns(schema),
              (std::vector<std::pair<std::string, ColumnType>>{{"n", ColumnType::I64}, {"ip", ColumnType::IpAddr}}));
}

// An unescaped dot splits, an escaped one stays in its step, two dots in a row give an empty step,
// and a lone trailing backslash is dropped.
TEST(JsonPath, SegmentsAndColumnNames) {
    EXPECT_EQ(json_path_segments("k8s.node"), (std::vector<std::string>{"k8s", "node"}));
    EXPECT_EQ(json_path_segments("k8s\\.node"), (std::vector<std::string>{"k8s.node"}));
    EXPECT_EQ(json_path_segments("a..b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(json_path_segments("a\\"), (std::vector<std::string>{"a"}));
    // The field name is taken whole, so the dot in "f.x" never splits. Only the path part is
    // parsed, and the last argument then decides whether the escaped dot in "b.c" splits after
    // all.
    EXPECT_EQ(json_path_column_name("f.x", "a.b\\.c", false), "f.x\x01" "a\x01" "b.c");
    EXPECT_EQ(json_path_column_name("f.x", "a.b\\.c", true), "f.x\x01" "a\x01" "b\x01" "c");
}

}  // namespace
}  // namespace fendra::fastfield
