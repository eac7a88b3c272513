// The component files of a new segment: which are opened, when the temporary store takes the store's place.
#include "fendra/src/indexer/segment_serializer.hpp"

#include <gtest/gtest.h>

#include "fendra/src/store/store_reader.hpp"
#include "fendra/tests/directory/delegating_directory.hpp"
#include "fendra/tests/indexer/indexer_test_support.hpp"

namespace fendra::indexer {
namespace {

using namespace fendra::indexer::testing;
using segment::SegmentComponent;

// The schema has one text field, stored and without indexing options. As the first field added it
// gets id 0, which is why the tests address it as Field{0}.
Schema stored_text() {
    SchemaBuilder b;
    TextOptions stored;
    stored.stored = true;
    b.add_text_field("title", stored);
    return std::move(b).build();
}

// The counter sits between the managed directory and the RAM directory, so it sees each write of
// the file list on its way to storage. The count is taken from the start: a value of 1 after
// for_segment means that opening the empty managed directory wrote nothing and that the six paths
// were registered together, not one by one.
TEST(SegmentSerializer, TheSegmentsFilesAreListedInOneWriteBeforeTheFirstIsCreated) {
    auto ram = std::make_shared<directory::RamDirectory>();
    auto writes = std::make_shared<std::atomic<int>>(0);
    auto managed = std::make_shared<directory::ManagedDirectory>(MUST(directory::ManagedDirectory::open_managed(
        std::make_unique<directory::testing::ListWriteCounter>(ram, writes))));
    auto inventory = segment::SegmentMetaInventory::create();
    const Segment segment(managed, stored_text(), {},
                          inventory->new_segment_meta(segment::SegmentId::generate_random(), 0));
    SegmentSerializer serializer = MUST(SegmentSerializer::for_segment(segment, SerializerMode::NewSegment));
    EXPECT_EQ(writes->load(), 1) << "one durable rewrite of the list for the six files";
    // The list is read back through a second managed directory over the same RAM storage, so it
    // shows what was persisted, not what the first one holds in memory. This happens before the
    // serializer is closed, because a path has to be on record while its file is still being
    // written.
    const auto listed = MUST(directory::ManagedDirectory::open_managed(ram->clone_boxed())).managed_paths();
    for (const auto c : {SegmentComponent::Store, SegmentComponent::FastFields, SegmentComponent::FieldNorms,
                         SegmentComponent::Terms, SegmentComponent::Postings, SegmentComponent::Positions}) {
        EXPECT_TRUE(listed.contains(segment.relative_path(c))) << segment.relative_path(c);
    }
    MUST(std::move(serializer).close());
    EXPECT_EQ(writes->load(), 1) << "writing the files adds nothing to the list";
}

// A document goes straight into the store writer, without a segment writer, and is read back as
// document 0. The other components receive no data, yet their files must exist after close.
TEST(SegmentSerializer, AnUnsortedSegmentGetsEveryComponentAndNoTemporaryStore) {
    SegmentFixture f(stored_text());
    SegmentSerializer serializer = MUST(SegmentSerializer::for_segment(f.segment, SerializerMode::NewSegment));
    Document doc;
    doc.add_text(Field{0}, "olá");
    MUST(serializer.get_store_writer().store_document(doc, f.segment.schema()));
    EXPECT_GT(serializer.mem_usage(), 0u);
    // close consumes the serializer, hence the move. It has to come before the existence checks
    // and the store read below, since the files are complete once it returns.
    MUST(std::move(serializer).close());
    for (const auto c : {SegmentComponent::Store, SegmentComponent::FastFields, SegmentComponent::FieldNorms,
                         SegmentComponent::Terms, SegmentComponent::Postings, SegmentComponent::Positions}) {
        EXPECT_TRUE(f.has(c)) << f.segment.relative_path(c);
    }
    EXPECT_FALSE(f.has(SegmentComponent::TempStore));
    const auto reader = MUST(store::StoreReader::open(MUST(f.segment.open_read(SegmentComponent::Store)), 1));
    EXPECT_EQ(*MUST(reader.get(0)).get_first(Field{0})->as_str(), "olá");
    // Every file went through the managed list.
    EXPECT_TRUE(f.directory->managed_paths().contains(f.segment.relative_path(SegmentComponent::Positions)));
}

// Sorting renumbers the documents at the end, so a new segment first collects them in arrival
// order in a store that will be rewritten. The mode decides the case: NewSegment with a sort field
// gives TempStore, Merge with the same settings gives Store, and neither gives both.
TEST(SegmentSerializer, ASortedIndexWritesATemporaryUncompressedStoreOutsideMerges) {
    IndexSettings sorted;
    sorted.sort_by_field = IndexSortByField{"title", Order::Asc};
    SegmentFixture f(stored_text(), sorted);
    {
        SegmentSerializer serializer = MUST(SegmentSerializer::for_segment(f.segment, SerializerMode::NewSegment));
        MUST(std::move(serializer).close());
    }
    EXPECT_TRUE(f.has(SegmentComponent::TempStore));
    EXPECT_FALSE(f.has(SegmentComponent::Store));
    const auto temp = MUST(store::StoreReader::open(MUST(f.segment.open_read(SegmentComponent::TempStore)), 1));
    EXPECT_EQ(temp.decompressor(), DocStoreCompressor::None);

    // The merge case needs its own fixture: the first segment's files exist by now, and
    // for_segment fails on a component that is already there.
    SegmentFixture merged(stored_text(), sorted);
    SegmentSerializer serializer = MUST(SegmentSerializer::for_segment(merged.segment, SerializerMode::Merge));
    MUST(std::move(serializer).close());
    EXPECT_TRUE(merged.has(SegmentComponent::Store)) << "a merge writes the final order directly";
    EXPECT_FALSE(merged.has(SegmentComponent::TempStore));
}

TEST(SegmentSerializer, AComponentThatExistsAlreadyFailsTheOpening) {
    SegmentFixture f(stored_text());
    // Creating and terminating an empty field norms file occupies the path, so the open_write for
    // that component is the one that fails.
    MUST(MUST(f.directory->open_write(f.segment.relative_path(SegmentComponent::FieldNorms))).terminate());
    const auto r = SegmentSerializer::for_segment(f.segment, SerializerMode::NewSegment);
    // The failure comes back as an error value. Creation is not rolled back, so a caller that
    // retries with the same segment would meet the files left by the first attempt.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), FendraError::Kind::OpenWriteError);
    // The files opened before it stay managed, for garbage collection to take.
    EXPECT_TRUE(f.directory->managed_paths().contains(f.segment.relative_path(SegmentComponent::Store)));
}

// Extraction moves the field norms serializer out to the caller and leaves an empty optional
// behind, so a second call yields nothing. The caller then has to close what it took, and the
// remaining serializer must still close without that part.
TEST(SegmentSerializer, FieldNormsAreTakenOutOnce) {
    SegmentFixture f(stored_text());
    SegmentSerializer serializer = MUST(SegmentSerializer::for_segment(f.segment, SerializerMode::NewSegment));
    std::optional<FieldNormsSerializer> norms = serializer.extract_fieldnorms_serializer();
    ASSERT_TRUE(norms);
    EXPECT_FALSE(serializer.extract_fieldnorms_serializer());
    MUST(std::move(*norms).close());
    MUST(std::move(serializer).close());
}

}  // namespace
}  // namespace fendra::indexer
