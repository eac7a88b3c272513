/*
 * Builds one small segment in memory, component file by component file, and checks what
 * SegmentReader gives back from it. The fixture's SetUp writes field norms, terms, postings,
 * positions, stored documents and a fast field under the paths of one SegmentMeta, and the fixture
 * tests then open that meta against the same directory. Several tests first delete, replace or
 * block a file, which separates components that may be absent from those whose loss or damage must
 * fail the open. The expected literals all follow from five documents whose content depends on the
 * document number.
 */
#include "fendra/src/core/segment_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fendra-common/src/bitset.hpp"
#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/tests/directory/delegating_directory.hpp"
#include "fendra/src/fieldnorm/fieldnorms_writer.hpp"
#include "fendra/src/log/log.hpp"
#include "fendra/src/postings/postings_writer.hpp"
#include "fendra/src/fastfield/write_sink.hpp"
#include "fendra/src/fastfield/writer.hpp"
#include "fendra/src/store/store_writer.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra {
namespace {

using segment::SegmentComponent;

// Fields: 0 indexed text with positions, 1 indexed text left empty, 2 stored only.
Schema reader_schema() {
    SchemaBuilder b;
    b.add_text_field("body", TextOptions{}.set_indexing({IndexRecordOption::WithFreqsAndPositions, true, "default"}));
    b.add_text_field("empty", TextOptions{}.set_indexing({IndexRecordOption::WithFreqs, true, "default"}));
    TextOptions stored;
    stored.stored = true;
    b.add_text_field("stored", stored);
    // This is field 3. SetUp addresses fields by number while tests look this one up as "rank", so
    // the order of the add calls has to stay as it is.
    NumericOptions rank;
    rank.fast = true;
    b.add_field(FieldEntry::create("rank", FieldType::u64(rank)));
    return std::move(b).build();
}

class SegmentReaderTest : public ::testing::Test {
protected:
    // Documents 0, 2 and 4 hold "even", 1 and 3 hold "odd". Expected ids, norms and column values
    // are written out as literals, so another count means changing them too.
    static constexpr std::uint32_t kMaxDoc = 5;

    // The order matters in one place: field norms are written and reopened before the postings,
    // because serialize_postings takes the norm readers as input.
    void SetUp() override {
        m_meta.emplace(m_inventory->new_segment_meta(segment::SegmentId::generate_random(), kMaxDoc));
        IndexingContext ctx(64);
        auto writers = PerFieldPostingsWriter::for_schema(m_schema);
        FieldNormsWriter norms = FieldNormsWriter::for_schema(m_schema);
        for (std::uint32_t doc = 0; doc < kMaxDoc; ++doc) {
            const Term term = Term::from_field_text(Field{0}, doc % 2 == 0 ? "even" : "odd");
            // Each document gets a single token at position 0, which is why its norm is 1 and the
            // field's token total equals kMaxDoc. The terms go into ctx, so serialize_postings
            // needs this same ctx along with the writers.
            writers.get_for_field(Field{0}).subscribe(doc, 0, term.serialized(), ctx);
            norms.record(doc, Field{0}, 1);
        }
        norms.fill_up_to_max_doc(kMaxDoc);
        // Wraps a component's file as a composite file, for the components split by field. The
        // store and the fast fields are written straight to the directory file instead.
        auto open = [&](SegmentComponent c) {
            return directory::CompositeWrite(MUST(m_dir.open_write(m_meta->relative_path(c))));
        };
        ASSERT_TRUE(norms.serialize(FieldNormsSerializer(open(SegmentComponent::FieldNorms)), nullptr).has_value());
        const FieldNormReaders readers =
            MUST(FieldNormReaders::open(MUST(m_dir.open_read(m_meta->relative_path(SegmentComponent::FieldNorms)))));
        InvertedIndexSerializer serializer(m_schema, open(SegmentComponent::Terms), open(SegmentComponent::Postings),
                                           open(SegmentComponent::Positions));
        ASSERT_TRUE(serialize_postings(ctx, m_schema, writers, &readers, nullptr, serializer).has_value());
        // The serializer owns the terms, postings and positions outputs, so all three are finished
        // by this one call, before any reader opens them.
        ASSERT_TRUE(std::move(serializer).close().has_value());
        auto store = MUST(store::StoreWriter::create(MUST(m_dir.open_write(m_meta->relative_path(SegmentComponent::Store))),
                                                     DocStoreCompressor::Lz4, store::kDefaultDocStoreBlockSize,
                                                     store::CompressorThreadMode::SameThread));
        for (std::uint32_t doc = 0; doc < kMaxDoc; ++doc) {
            Document d;
            d.add_text(Field{2}, "stored " + std::to_string(doc));
            MUST(store.store_document(d, m_schema));
        }
        MUST(std::move(store).close());
        auto fast = MUST(fastfield::FastFieldsWriter::from_schema(m_schema, tokenizer_manager_default()));
        for (std::uint32_t doc = 0; doc < kMaxDoc; ++doc) {
            Document d;
            // The value is ten times the document number, so document 4 holds 40.
            d.add(Field{3}, OwnedValue(std::uint64_t{doc} * 10));
            MUST(fast.add_document(d));
        }
        auto fast_out = MUST(m_dir.open_write(m_meta->relative_path(SegmentComponent::FastFields)));
        fastfield::FileWriteSink sink(fast_out);
        MUST(std::move(fast).serialize(sink, kMaxDoc, nullptr));
        // The sink only writes through fast_out, which stays owned here, so the file has to be
        // terminated separately after serializing.
        MUST(fast_out.terminate());
    }

    Schema m_schema = reader_schema();
    directory::RamDirectory m_dir;
    std::shared_ptr<segment::SegmentMetaInventory> m_inventory = segment::SegmentMetaInventory::create();
    // Optional because the meta is only made in SetUp, from the inventory. Declared after the
    // inventory, it is also destroyed before it.
    std::optional<segment::SegmentMeta> m_meta;
};

TEST_F(SegmentReaderTest, InvertedIndexIsCachedPerFieldAndReadsItsPostings) {
    const auto reader = MUST(SegmentReader::open(m_dir, *m_meta, m_schema));
    EXPECT_EQ(reader->max_doc(), kMaxDoc);
    EXPECT_EQ(reader->num_docs(), kMaxDoc);
    const auto first = MUST(reader->inverted_index(Field{0}));
    EXPECT_EQ(MUST(reader->inverted_index(Field{0})), first);  // the same shared reader
    EXPECT_EQ(first->total_num_tokens(), kMaxDoc);
    const TermInfo info = *MUST(first->get_term_info(Term::from_field_text(Field{0}, "odd")));
    // The postings already stand on their first document when returned: doc() gives 1 with no
    // advance, the next step gives 3, and the one after that reports kTerminated.
    SegmentPostings postings = MUST(first->read_postings(info, IndexRecordOption::WithFreqsAndPositions));
    EXPECT_EQ(postings.doc(), 1u);
    EXPECT_EQ(postings.advance(), 3u);
    EXPECT_EQ(postings.advance(), kTerminated);
    EXPECT_EQ(MUST(reader->get_fieldnorms_reader(Field{0})).fieldnorm(4), 1u);
}

TEST_F(SegmentReaderTest, FastFieldsComeThroughItsColumnarReaders) {
    const auto reader = MUST(SegmentReader::open(m_dir, *m_meta, m_schema));
    // fast_fields() is null when the segment has no fast field data, so this must hold before it
    // is dereferenced.
    ASSERT_NE(reader->fast_fields(), nullptr);
    const auto column = MUST(reader->fast_fields()->column<std::uint64_t>("rank"));
    ASSERT_TRUE(column.has_value());
    EXPECT_EQ(column->first(4), 40u);
}

TEST_F(SegmentReaderTest, MissingComponentFileIsAnError) {
    // The store is a required component, unlike positions and fast fields, whose absence still
    // lets the segment open.
    ASSERT_TRUE(m_dir.delete_file(m_meta->relative_path(SegmentComponent::Store)).has_value());
    EXPECT_FALSE(SegmentReader::open(m_dir, *m_meta, m_schema).has_value());
}

// Regression: a positions file that was there but could not be read (a FIFO or a folder in its place, a damaged
// footer) opened as a segment without positions, silently; only a missing one means that.
TEST_F(SegmentReaderTest, AnUnreadablePositionsFileIsAnErrorAndOnlyAMissingOneMeansNone) {
    // Fails the opening of one file as the disk's directory fails what is not a regular file.
    class UnreadableFile final : public directory::testing::DelegatingDirectory {
    public:
        UnreadableFile(std::shared_ptr<const Directory> inner, std::string path)
            : DelegatingDirectory(std::move(inner)), m_path(std::move(path)) {}
        // A clone has to block the same path; handing out a clone of the inner directory would
        // make the file readable again.
        std::unique_ptr<Directory> clone_boxed() const override { return std::make_unique<UnreadableFile>(inner(), m_path); }
        std::expected<FileSlice, OpenReadError> open_read(const std::string& p) const override {
            // Only the exact path is refused. Every other file goes to the inner directory, so the
            // other components open normally.
            if (p == m_path) return std::unexpected(OpenReadError::io_error(IoError::invalid_input("not a regular file (a FIFO)"), p));
            return DelegatingDirectory::open_read(p);
        }

    private:
        std::string m_path;
    };
    const std::string positions = m_meta->relative_path(SegmentComponent::Positions);
    const UnreadableFile unreadable(std::shared_ptr<const directory::Directory>(m_dir.clone_boxed()), positions);
    const auto refused = SegmentReader::open(unreadable, *m_meta, m_schema);
    ASSERT_FALSE(refused.has_value());
    // Matching the message proves that the open failed on the blocked positions file and passed
    // its cause on, rather than failing for some other reason.
    EXPECT_NE(refused.error().display().find("not a regular file (a FIFO)"), std::string::npos) << refused.error().display();
    // With the file really gone the same meta opens, although the schema still declares positions
    // for field 0.
    ASSERT_TRUE(m_dir.delete_file(positions).has_value());
    EXPECT_TRUE(SegmentReader::open(m_dir, *m_meta, m_schema).has_value());
}

TEST_F(SegmentReaderTest, DamagedFastFieldFileIsAnErrorAndAnAbsentOneOffersNoColumns) {
    const std::string path = m_meta->relative_path(SegmentComponent::FastFields);
    // Three bytes in place of the real file must fail the open, not quietly give a segment without
    // columns.
    ASSERT_TRUE(m_dir.atomic_write(path, std::vector<std::uint8_t>{1, 2, 3}).has_value());
    EXPECT_FALSE(SegmentReader::open(m_dir, *m_meta, m_schema).has_value());
    // A file that exists but has no bytes counts as absent: the open succeeds and fast_fields() is
    // null, just as after the deletion below.
    ASSERT_TRUE(m_dir.atomic_write(path, std::vector<std::uint8_t>{}).has_value());
    EXPECT_EQ(MUST(SegmentReader::open(m_dir, *m_meta, m_schema))->fast_fields(), nullptr);
    ASSERT_TRUE(m_dir.delete_file(path).has_value());
    EXPECT_EQ(MUST(SegmentReader::open(m_dir, *m_meta, m_schema))->fast_fields(), nullptr);
}

TEST_F(SegmentReaderTest, StoredDocumentsComeThroughItsStoreReader) {
    const auto reader = MUST(SegmentReader::open(m_dir, *m_meta, m_schema));
    const store::StoreReader store = MUST(reader->get_store_reader(store::kDocStoreCacheNumBlocks));
    EXPECT_EQ(*MUST(store.get(3)).get_first(Field{2})->as_str(), "stored 3");
    // Ids run from 0 to kMaxDoc - 1, so kMaxDoc is the first one out of range and must give an
    // error.
    EXPECT_FALSE(store.get_document_bytes(kMaxDoc));
}

TEST_F(SegmentReaderTest, UnindexedAndUnfilledFieldsGiveEmptyReaders) {
    std::vector<std::string> warnings;
    // The sink is shared by the whole process and captures a local by reference, so it has to be
    // reset before the vector goes out of scope. Filtering by target keeps messages from other
    // code out of the count.
    log::set_sink([&](log::Level, std::string_view target, std::string_view message) {
        if (target == "fendra::index::segment_reader") warnings.emplace_back(message);
    });
    const auto reader = MUST(SegmentReader::open(m_dir, *m_meta, m_schema));
    const auto empty = MUST(reader->inverted_index(Field{1}));
    EXPECT_EQ(empty->record_option(), IndexRecordOption::WithFreqs);
    EXPECT_EQ(empty->terms().num_terms(), 0u);
    // Field 1 is indexed but no document filled it. That is a normal state: it keeps its declared
    // record option and gives no warning.
    EXPECT_TRUE(warnings.empty());
    // Field 2 is not indexed at all. The caller still gets an empty reader, with the option
    // lowered to Basic, and a warning on each request, hence two for the two calls.
    const auto stored = MUST(reader->inverted_index(Field{2}));
    EXPECT_EQ(stored->record_option(), IndexRecordOption::Basic);
    (void)MUST(reader->inverted_index(Field{2}));
    log::set_sink({});
    EXPECT_EQ(warnings, (std::vector<std::string>(2, "Field \"stored\" does not seem indexed.")));
    EXPECT_EQ(reader->get_fieldnorms_reader(Field{2}).error().display(),
              "Schema error: 'Field norm not found for field \"stored\". Was the field set to record norm during "
              "indexing?'");
}

TEST_F(SegmentReaderTest, AliveDocsComeFromTheDeletesFileAndTheCallersSet) {
    const auto all = MUST(SegmentReader::open(m_dir, *m_meta, m_schema));
    EXPECT_EQ(all->doc_ids_alive(), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));

    // A set bit means alive, so the set starts full and deleted documents are removed from it,
    // leaving 0, 2 and 4.
    BitSet deletes = BitSet::with_max_value_and_full(kMaxDoc);
    deletes.remove(1);
    deletes.remove(3);
    std::vector<std::uint8_t> bytes;
    deletes.serialize(bytes);
    // Two deleted documents at opstamp 7. The path of the deletes file is asked of this meta, the
    // one the reader is opened with, and not of m_meta.
    const segment::SegmentMeta with_deletes = m_meta->with_delete_meta(2, 7);
    ASSERT_TRUE(m_dir.atomic_write(with_deletes.relative_path(SegmentComponent::Delete), bytes).has_value());
    BitSet custom = BitSet::with_max_value_and_full(kMaxDoc);
    custom.remove(4);
    // The file leaves {0, 2, 4} and the caller's set leaves {0, 1, 2, 3}, so {0, 2} survives.
    // num_docs() must count that intersection, 2, and not the 3 that the meta alone would give.
    const auto reader = MUST(SegmentReader::open(m_dir, with_deletes, m_schema, AliveBitSet::from_bitset(custom)));
    EXPECT_EQ(reader->doc_ids_alive(), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(reader->num_docs(), 2u);
    EXPECT_EQ(reader->delete_opstamp(), 7u);
    EXPECT_TRUE(reader->is_deleted(3));

    // A deletes file for another number of documents is damaged data.
    BitSet wrong = BitSet::with_max_value_and_full(kMaxDoc + 64);
    // The buffer still holds the first set. The new one covers 69 documents while the segment has
    // 5, so the open must refuse it.
    bytes.clear();
    wrong.serialize(bytes);
    ASSERT_TRUE(m_dir.atomic_write(with_deletes.relative_path(SegmentComponent::Delete), bytes).has_value());
    EXPECT_FALSE(SegmentReader::open(m_dir, with_deletes, m_schema).has_value());
}

// A missing set means that no document is excluded. The other set therefore passes through
// unchanged, and two missing sets give a missing result, not a full set.
TEST(IntersectAliveBitsets, OneSideAloneIsKept) {
    BitSet set = BitSet::with_max_value_and_full(3);
    set.remove(1);
    const auto only = intersect_alive_bitsets(std::nullopt, AliveBitSet::from_bitset(set));
    ASSERT_TRUE(only.has_value());
    EXPECT_TRUE(only->is_deleted(1));
    EXPECT_FALSE(intersect_alive_bitsets(std::nullopt, std::nullopt).has_value());
}

}  // namespace
}  // namespace fendra
