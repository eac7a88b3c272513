// An index sorted by a field: the segment's documents are renumbered by the field's first fast value, and every
// component and the stamps follow the new order; the store goes through the temporary store.
#include <gtest/gtest.h>

#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/fastfield/readers.hpp"
#include "fendra/src/postings/block_segment_postings.hpp"
#include "fendra/tests/indexer/indexer_test_support.hpp"

namespace fendra::indexer {
namespace {

using namespace fendra::indexer::testing;
using segment::SegmentComponent;

// Field 0 is the sort key and has to be fast, since the order is read from its column. Field 1
// carries the text that identifies each document after renumbering.
Schema sort_schema() {
    SchemaBuilder b;
    b.add_field(FieldEntry::create("score", FieldType::u64({.indexed = true, .fast = true, .stored = true})));
    TextOptions text = TextOptions{}.set_indexing(TextFieldIndexing{IndexRecordOption::WithFreqs, true, "default"});
    text.stored = true;
    b.add_text_field("name", text);
    return std::move(b).build();
}

IndexSettings sorted_by(const char* field, Order order) {
    IndexSettings s;
    s.sort_by_field = IndexSortByField{field, order};
    return s;
}

// Position i in each vector describes the document with new id i, so the vectors can be compared
// side by side to see that the components were reordered alike.
struct Written {
    std::vector<std::uint64_t> stamps;
    std::vector<std::string> names;          // from the store, by new id
    std::vector<std::uint32_t> name_norms;   // field norms of "name", by new id
    std::vector<std::optional<std::uint64_t>> scores;  // the fast column, by new id
};

// Documents named d0, d1, ... with the given score values (none, one or more each) and stamps 100 + old id.
Written write_sorted(const std::vector<std::vector<std::uint64_t>>& scores, IndexSettings settings) {
    SegmentFixture f(sort_schema(), std::move(settings));
    SegmentWriter writer = open_writer(f);
    for (std::uint32_t i = 0; i < scores.size(); ++i) {
        Document doc;
        for (const std::uint64_t s : scores[i]) doc.add(Field{0}, OwnedValue(s));
        std::string name = "d" + std::to_string(i);
        // The differing lengths make the field norm a fingerprint of the old id: "d2 x x" has norm
        // 3, so a norm that was not moved with its document is noticed.
        for (std::uint32_t k = 0; k < i; ++k) name += " x";  // document i has i + 1 tokens
        doc.add_text(Field{1}, name);
        MUST(writer.add_document({100 + i, doc}));
    }
    EXPECT_TRUE(f.has(SegmentComponent::TempStore));
    EXPECT_FALSE(f.has(SegmentComponent::Store)) << "while documents arrive only the temporary store grows";
    Written out;
    out.stamps = MUST(std::move(writer).finalize());
    // The reader takes the document count from the metadata, so it is opened with a copy that
    // carries the number of documents just written.
    const auto meta = f.segment.meta().with_max_doc(static_cast<std::uint32_t>(scores.size()));
    const auto reader = MUST(SegmentReader::open(*f.directory, meta, f.segment.schema()));
    const store::StoreReader store = MUST(reader->get_store_reader(1));
    EXPECT_EQ(store.decompressor(), DocStoreCompressor::Lz4) << "the final store takes the index's compression";
    const auto fast = MUST(fastfield::FastFieldReaders::open(MUST(f.segment.open_read(SegmentComponent::FastFields)),
                                                             f.segment.schema()));
    const auto column = MUST(fast.column<std::uint64_t>("score"));
    const FieldNormReader norms = MUST(reader->get_fieldnorms_reader(Field{1}));
    for (std::uint32_t d = 0; d < scores.size(); ++d) {
        const std::string stored = *MUST(store.get(d)).get_first(Field{1})->as_str();
        // Cuts the padding off at the first space. "d0" has none, and find then returns npos, so
        // substr keeps the whole string.
        out.names.push_back(stored.substr(0, stored.find(' ')));
        out.name_norms.push_back(norms.fieldnorm(d));
        // The column may be absent, as when no document has a score; each document is then
        // recorded as having no value.
        out.scores.push_back(column ? column->first(d) : std::nullopt);
    }
    // The postings of each document's own name term point at its new id.
    const auto inverted = MUST(reader->inverted_index(Field{1}));
    // The names are unique, so the first posting of a name term is also its only one and must
    // equal the new id at which the store returned that name.
    for (std::uint32_t d = 0; d < scores.size(); ++d) {
        const auto info = MUST(inverted->get_term_info(Term::from_field_text(Field{1}, out.names[d])));
        SegmentPostings postings = MUST(inverted->read_postings(*info, IndexRecordOption::WithFreqs));
        EXPECT_EQ(postings.doc(), d) << out.names[d];
    }
    return out;
}

TEST(SortedSegment, AscendingAndDescendingOrders) {
    // Values 3, none, 1, 3: scores 3, 0, 1, 3.
    const std::vector<std::vector<std::uint64_t>> scores = {{3}, {}, {1}, {3}};
    // The sort keys of d0 to d3 are 3, 0, 1, 3. Ascending, d1 (0) comes first, then d2 (1), then
    // d0 and d3, which tie at 3 and stay in arrival order.
    const Written asc = write_sorted(scores, sorted_by("score", Order::Asc));
    EXPECT_EQ(asc.names, (std::vector<std::string>{"d1", "d2", "d0", "d3"}));
    EXPECT_EQ(asc.stamps, (std::vector<std::uint64_t>{101, 102, 100, 103}));
    EXPECT_EQ(asc.name_norms, (std::vector<std::uint32_t>{2, 3, 1, 4}));
    // A missing value sorts as 0 but is not turned into one: the column still reports no value for
    // d1.
    EXPECT_EQ(asc.scores, (std::vector<std::optional<std::uint64_t>>{std::nullopt, 1, 3, 3}));

    // Descending is not the ascending result reversed, which would put d3 before d0. Ties keep
    // arrival order in both directions.
    const Written desc = write_sorted(scores, sorted_by("score", Order::Desc));
    EXPECT_EQ(desc.names, (std::vector<std::string>{"d0", "d3", "d2", "d1"})) << "equal scores keep their old order";
    EXPECT_EQ(desc.stamps, (std::vector<std::uint64_t>{100, 103, 102, 101}));
}

// Document 0 has the values 5 and 1, document 1 has 3. By first value 5 > 3, so d1 leads; sorting
// by the smallest value would have put d0 first.
TEST(SortedSegment, TheFirstValueOfADocumentDecides) {
    const Written w = write_sorted({{5, 1}, {3}}, sorted_by("score", Order::Asc));
    EXPECT_EQ(w.names, (std::vector<std::string>{"d1", "d0"}));
}

// With no scores at all every key is equal, so the order must come out unchanged, even when
// descending. The documents still pass through the temporary store and have to arrive in the final
// one.
TEST(SortedSegment, NoValueAnywhereKeepsTheOrder) {
    const Written w = write_sorted({{}, {}, {}}, sorted_by("score", Order::Desc));
    EXPECT_EQ(w.names, (std::vector<std::string>{"d0", "d1", "d2"}));
    EXPECT_EQ(w.stamps, (std::vector<std::uint64_t>{100, 101, 102}));
}

// The sort field is not resolved when the writer is opened or a document is added, so an unknown
// name surfaces only in finalize, after the indexing work is done.
TEST(SortedSegment, ASortFieldOutsideTheSchemaFailsFinalize) {
    SegmentFixture f(sort_schema(), sorted_by("nope", Order::Asc));
    SegmentWriter writer = open_writer(f);
    Document doc;
    doc.add_text(Field{1}, "a");
    MUST(writer.add_document({1, doc}));
    const auto r = std::move(writer).finalize();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "An invalid argument was passed: 'field to sort index by not found: nope'");
}

}  // namespace
}  // namespace fendra::indexer
