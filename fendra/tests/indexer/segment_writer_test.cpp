// The segment writer: budgets and analyzers at creation, documents refused whole, and the files of a written segment
// (store, field norms, terms) read back.
#include "fendra/src/indexer/segment_writer.hpp"

#include <gtest/gtest.h>

#include "fendra/src/store/store_reader.hpp"
#include "fendra/src/termdict/term_dictionary.hpp"
#include "fendra/tests/indexer/indexer_test_support.hpp"

namespace fendra::indexer {
namespace {

using namespace fendra::indexer::testing;
using segment::SegmentComponent;

// The expected sizes fit this rule: the largest power of two whose slots, at 8 bytes each, take
// strictly less than a third of the budget, from 1024 up to 524288. For 49154 a third is 16384,
// exactly 2048 * 8, so the size stays 1024; one byte more gives 16385 and 2048 slots. The last two
// cases stay at the upper limit however large the budget is.
TEST(SegmentWriter, TableSizeFollowsTheBudget) {
    struct Case {
        std::size_t budget;
        std::size_t slots;
    };
    const Case cases[] = {{24'579, 1024},       {49'154, 1024},       {49'155, 2048},     {98'307, 4096},
                          {1'572'866, 32'768},  {12'582'914, 262'144}, {12'582'915, 524'288},
                          {15'000'000, 524'288}, {1ULL << 40, 524'288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        EXPECT_EQ(MUST(compute_initial_table_size(c.budget)), c.slots);
    }
    // A third of 24578 is 8192, which equals 1024 * 8 and so just misses the smallest table. The
    // call returns an error instead of a smaller table.
    const auto small = compute_initial_table_size(24'578);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().display(),
              "An invalid argument was passed: 'per thread memory budget (=24578) is too small. Raise the memory budget "
              "or lower the number of threads.'");
}

// Field ids follow the order of the add calls, and the tests use them as plain numbers, so a new
// field belongs at the end.
Schema segment_page_schema() {
    SchemaBuilder b;
    TextOptions text = TextOptions{}.set_indexing(TextFieldIndexing{IndexRecordOption::WithFreqsAndPositions, true, "default"});
    text.stored = true;
    b.add_text_field("body", text);                                                            // 0
    b.add_field(FieldEntry::create("count", FieldType::u64({.indexed = true, .fieldnorms = true, .stored = true})));  // 1
    TextOptions stored_only;
    stored_only.stored = true;
    b.add_text_field("unindexed", stored_only);                                                // 2
    b.add_text_field("rare", TextOptions{}.set_indexing(TextFieldIndexing{}));                // 3: norms, never used
    b.add_field(FieldEntry::create("tag", FieldType::facet({})));                              // 4
    return std::move(b).build();
}

// The field is numeric, yet creation still looks up a tokenizer for it and fails if there is none.
// Missing analyzers thus show up before the first document, not in the middle of indexing.
TEST(SegmentWriter, AnUnregisteredTokenizerFailsCreation) {
    SchemaBuilder b;
    b.add_field(FieldEntry::create("n", FieldType::u64({.indexed = true})));
    SegmentFixture f(std::move(b).build());
    TokenizerManager only_raw;
    only_raw.register_analyzer("raw", *tokenizer_manager_default().get("raw"));
    const auto r = SegmentWriter::for_segment(15'000'000, f.segment, only_raw, only_raw);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "Schema error: 'Error getting tokenizer for field: n'");
}

// Opens the written file anew on each call. The field must have norms, because the optional is
// dereferenced unchecked.
FieldNormReader norms_of(const SegmentFixture& f, Field field) {
    const auto readers = MUST(FieldNormReaders::open(MUST(f.segment.open_read(SegmentComponent::FieldNorms))));
    return *MUST(readers.get_field(field));
}

std::vector<std::pair<std::string, std::uint32_t>> terms_of(const SegmentFixture& f, Field field) {
    const auto composite = MUST(directory::CompositeFile::open(MUST(f.segment.open_read(SegmentComponent::Terms))));
    const auto slice = composite.open_read(field.id);
    // A field without a slice in the terms file counts as having no terms, which is what the check
    // on the unindexed field relies on.
    if (!slice) return {};
    const TermDictionary dict = MUST(TermDictionary::open_typed(*slice));
    std::vector<std::pair<std::string, std::uint32_t>> out;
    auto stream = dict.range().into_stream();
    while (MUST(stream.advance())) out.emplace_back(std::string(stream.key().begin(), stream.key().end()), stream.value().doc_freq);
    return out;
}

// Three documents exercise each kind of field, and each component is then read back from its own
// file. Document 1 differs by a second body value and document 2 by a deeper facet, so their
// entries can be told apart.
TEST(SegmentWriter, WritesAReadableSegment) {
    SegmentFixture f(segment_page_schema());
    SegmentWriter writer = open_writer(f, 15'000'000);
    std::vector<std::uint64_t> stamps;
    for (std::uint32_t i = 0; i < 3; ++i) {
        Document doc;
        doc.add_text(Field{0}, "Casa azul");
        if (i == 1) doc.add_text(Field{0}, "e verde");  // two values: the norm counts both
        doc.add(Field{1}, OwnedValue(std::uint64_t{i}));
        doc.add(Field{1}, OwnedValue(std::uint64_t{7}));
        doc.add_text(Field{2}, "guardado, não indexado");
        // The length 3 is passed explicitly because the literal contains a zero byte, the
        // separator between facet levels, at which a plain conversion would stop.
        doc.add(Field{4}, OwnedValue(FacetValue{i == 2 ? std::string("a\0b", 3) : std::string("a")}));
        stamps.push_back(10 + i);
        MUST(writer.add_document({10 + i, std::move(doc)}));
    }
    EXPECT_EQ(writer.max_doc(), 3u);
    // A budget of 15,000,000 selects 524288 slots, and at 8 bytes each the table alone accounts
    // for 4,194,304 bytes of the reported usage.
    EXPECT_GT(writer.mem_usage(), 524'288u * 8);
    EXPECT_EQ(MUST(std::move(writer).finalize()), stamps);

    const auto store = MUST(store::StoreReader::open(MUST(f.segment.open_read(SegmentComponent::Store)), 1));
    const Document second = MUST(store.get(1));
    // The five are two body values, two counts and the unindexed text. The facet was added too but
    // its field is not stored, so it does not come back.
    EXPECT_EQ(second.len(), 5u) << "every stored value, the unindexed text too";
    EXPECT_EQ(*second.pairs()[1].second.as_str(), "e verde");

    const FieldNormReader body = norms_of(f, Field{0});
    // Document 1 holds "Casa azul" and "e verde": 2 + 2 tokens.
    EXPECT_EQ(body.fieldnorm(0), 2u);
    EXPECT_EQ(body.fieldnorm(1), 4u);
    EXPECT_EQ(norms_of(f, Field{1}).fieldnorm(2), 2u) << "a numeric field's norm is its number of values";
    const FieldNormReader rare = norms_of(f, Field{3});
    EXPECT_EQ(rare.num_docs(), 3u);
    EXPECT_EQ(rare.fieldnorm(2), 0u) << "a field no document used still gets max_doc zero bytes";

    using P = std::pair<std::string, std::uint32_t>;
    EXPECT_EQ(terms_of(f, Field{0}), (std::vector<P>{{"azul", 3}, {"casa", 3}, {"e", 1}, {"verde", 1}}));
    // A u64 term is 8 bytes with the most significant first, so small numbers are seven zero bytes
    // and then the value, and byte order equals numeric order. Each document has its own number 0,
    // 1 or 2 once, while 7 occurs in all three.
    const std::string seven(7, '\0');
    EXPECT_EQ(terms_of(f, Field{1}), (std::vector<P>{{seven + '\0', 1}, {seven + '\1', 1}, {seven + '\2', 1},
                                                      {seven + '\7', 3}}));
    EXPECT_TRUE(terms_of(f, Field{2}).empty()) << "not indexed: no terms";
    // The root facet is the empty key. Document 2 has only the deeper facet but counts for the
    // root and for "a" as well, hence 3, 3 and 1.
    EXPECT_EQ(terms_of(f, Field{4}), (std::vector<P>{{"", 3}, {"a", 3}, {std::string("a\0b", 3), 1}}))
        << "facets are indexed under every prefix";
}

// A document must be checked in full before any part of it is indexed. Otherwise the valid body
// text would leave a term behind, and the store, norms and stamps would disagree about the number
// of documents.
TEST(SegmentWriter, ARefusedDocumentLeavesNoTrace) {
    SegmentFixture f(segment_page_schema());
    SegmentWriter writer = open_writer(f, 1'000'000);
    Document good;
    good.add_text(Field{0}, "primeiro");
    MUST(writer.add_document({1, good}));
    Document bad;
    bad.add_text(Field{0}, "estragado");  // indexed first, were it not checked first
    bad.add(Field{1}, OwnedValue("not a number"));
    const auto refused = writer.add_document({2, bad});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Schema error: 'Expected a U64 for field \"count\"'");
    EXPECT_EQ(writer.max_doc(), 1u);
    Document next;
    next.add_text(Field{0}, "segundo");
    MUST(writer.add_document({3, next}));
    // Stamp 2 is absent, and "segundo" takes document id 1 directly after "primeiro": a refused
    // document uses up no id, so ids stay dense across the components checked below.
    EXPECT_EQ(MUST(std::move(writer).finalize()), (std::vector<std::uint64_t>{1, 3}));

    using P = std::pair<std::string, std::uint32_t>;
    EXPECT_EQ(terms_of(f, Field{0}), (std::vector<P>{{"primeiro", 1}, {"segundo", 1}}));
    const auto store = MUST(store::StoreReader::open(MUST(f.segment.open_read(SegmentComponent::Store)), 1));
    EXPECT_EQ(*MUST(store.get(1)).get_first(Field{0})->as_str(), "segundo");
    EXPECT_EQ(norms_of(f, Field{0}).num_docs(), 2u);
}

}  // namespace
}  // namespace fendra::indexer
