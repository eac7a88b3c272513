#include "fendra/src/indexer/apply_deletes.hpp"

#include <gtest/gtest.h>

#include "fendra/src/indexer/segment_writer.hpp"
#include "fendra/src/indexer/term_delete_target.hpp"
#include "fendra/tests/indexer/writer_test_support.hpp"
#include "fendra/tests/postings/damage_postings.hpp"

namespace fendra::indexer {
namespace {

using namespace testing;
using segment::SegmentComponent;

class FailingTarget final : public DeleteTarget {
public:
    FendraResult<void> for_each_no_score(const SegmentReader&, const DocRunCallback&) const override {
        return std::unexpected(FendraError::internal_error("target refused"));
    }
};

class ApplyDeletes : public ::testing::Test {
protected:
    // A finished segment of the pages `ids`, document i added at opstamps[i].
    Segment finished_segment(const std::vector<std::uint64_t>& ids, const std::vector<std::uint64_t>& opstamps) {
        const Segment segment = m_index.new_segment();
        SegmentWriter writer =
            MUST(SegmentWriter::for_segment(kBudget, segment, m_index.tokenizers(), m_index.fast_field_tokenizers()));
        for (std::size_t i = 0; i < ids.size(); ++i) MUST(writer.add_document({opstamps[i], page(ids[i])}));
        EXPECT_EQ(MUST(std::move(writer).finalize()), opstamps);
        return segment.with_max_doc(static_cast<std::uint32_t>(ids.size()));
    }
    void push_delete(std::uint64_t opstamp, std::uint64_t id) {
        m_queue.push({opstamp, MUST(term_delete_target(m_index.schema(), url_term(id)))});
    }
    static std::vector<std::uint32_t> alive_docs(const BitSet& set) {
        std::vector<std::uint32_t> docs;
        for (std::uint32_t d = 0; d < set.max_value(); ++d)
            if (set.contains(d)) docs.push_back(d);
        return docs;
    }

    Index m_index = Index::create_in_ram(page_schema());
    DeleteQueue m_queue;
};

TEST_F(ApplyDeletes, WithNothingPendingTheSegmentIsNotOpened) {
    // Its files were never written: opening it would fail.
    const Segment never_written = m_index.new_segment().with_max_doc(3);
    DeleteCursor cursor = m_queue.cursor();
    const std::vector<std::uint64_t> opstamps = {1, 2, 3};
    EXPECT_EQ(MUST(apply_deletes(never_written, cursor, opstamps)), std::nullopt);
}

TEST_F(ApplyDeletes, EachDeleteRemovesTheDocumentsAddedBeforeIt) {
    DeleteCursor cursor = m_queue.cursor();
    push_delete(6, 1);   // page 1 was added at 5: removed
    push_delete(6, 2);   // page 2 is added at 7, after this delete: stays
    push_delete(8, 2);   // ... and this later one removes it
    push_delete(10, 3);  // newer than every document: left for later
    const Segment segment = finished_segment({1, 2, 3}, {5, 7, 9});
    const auto alive = MUST(apply_deletes(segment, cursor, std::vector<std::uint64_t>{5, 7, 9}));
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive_docs(*alive), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(alive->len(), 1u);
    ASSERT_NE(cursor.get(), nullptr);
    EXPECT_EQ(cursor.get()->opstamp, 10u);
}

TEST_F(ApplyDeletes, DeletesThatMatchNothingGiveNoAliveSet) {
    DeleteCursor cursor = m_queue.cursor();
    push_delete(6, 1);  // page 1 is added at 7, after this delete
    push_delete(6, 9);  // no such page
    const Segment segment = finished_segment({1}, {7});
    EXPECT_EQ(MUST(apply_deletes(segment, cursor, std::vector<std::uint64_t>{7})), std::nullopt);
    EXPECT_EQ(cursor.get(), nullptr);
}

TEST_F(ApplyDeletes, AdvanceWritesADeleteFileOnlyWhenMoreDocumentsAreDeleted) {
    const Segment segment = finished_segment({1, 2, 3}, {1, 2, 3});
    SegmentEntry entry(segment.meta(), m_queue.cursor(), std::nullopt);
    push_delete(20, 2);
    MUST(advance_deletes(segment, entry, 20));
    ASSERT_TRUE(entry.meta().inner().deletes);
    EXPECT_EQ(*entry.meta().inner().deletes, (segment::DeleteMeta{1, 20}));
    const std::string file_20 = entry.meta().relative_path(SegmentComponent::Delete);
    EXPECT_EQ(file_20, segment.id().uuid_string() + ".20.del");
    EXPECT_TRUE(MUST(m_index.directory().exists(file_20)));

    // Same target again: nothing to do, even with a new operation queued.
    push_delete(21, 3);
    MUST(advance_deletes(segment, entry, 20));
    EXPECT_EQ(entry.meta().delete_opstamp(), 20u);
    ASSERT_NE(entry.delete_cursor().get(), nullptr);
    EXPECT_EQ(entry.delete_cursor().get()->opstamp, 21u);

    // An operation that deletes only what is already deleted: no file, same meta, the cursor moves past it.
    SegmentEntry again(entry.meta(), m_queue.cursor(), std::nullopt);
    push_delete(30, 2);
    MUST(advance_deletes(m_index.segment(again.meta()), again, 30));
    EXPECT_EQ(again.meta().delete_opstamp(), 20u);
    EXPECT_FALSE(MUST(m_index.directory().exists(segment.id().uuid_string() + ".30.del")));
    EXPECT_EQ(again.delete_cursor().get(), nullptr);

    // The reader of the new delete file sees the deletes.
    const auto reader = MUST(SegmentReader::open(m_index.directory(), entry.meta(), m_index.schema()));
    EXPECT_EQ(reader->doc_ids_alive(), (std::vector<std::uint32_t>{0, 2}));
}

TEST_F(ApplyDeletes, AdvanceWritesTheAliveSetAWorkerComputed) {
    const Segment segment = finished_segment({1, 2}, {1, 2});
    BitSet alive = BitSet::with_max_value_and_full(2);
    alive.remove(0);
    SegmentEntry entry(segment.meta(), m_queue.cursor(), alive);
    MUST(advance_deletes(segment, entry, 7));
    EXPECT_EQ(entry.meta().num_deleted_docs(), 1u);
    const auto reader = MUST(SegmentReader::open(m_index.directory(), entry.meta(), m_index.schema()));
    EXPECT_EQ(reader->doc_ids_alive(), (std::vector<std::uint32_t>{1}));
}

TEST_F(ApplyDeletes, AFailingOperationLeavesTheEntryAsItWas) {
    const Segment segment = finished_segment({1, 2}, {1, 2});
    SegmentEntry entry(segment.meta(), m_queue.cursor(), std::nullopt);
    push_delete(5, 1);
    m_queue.push({6, std::make_shared<FailingTarget>()});
    const auto failed = advance_deletes(segment, entry, 10);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "Internal error: 'target refused'");
    EXPECT_FALSE(entry.meta().inner().deletes);
    ASSERT_NE(entry.delete_cursor().get(), nullptr);
    EXPECT_EQ(entry.delete_cursor().get()->opstamp, 5u);
}

// A delete must reach every document holding its term: when the term's postings turn out damaged part-way, the
// delete fails rather than remove some of the documents (or others).
TEST_F(ApplyDeletes, ADamagedTermFailsTheDelete) {
    std::vector<std::uint64_t> ids(300);
    for (std::uint64_t i = 0; i < ids.size(); ++i) ids[i] = i;
    const Segment segment = finished_segment(ids, ids);
    const Term casa = Term::from_field_text(kBody, "casa");
    // Its tail of 44 documents, steps of 1 (0x81): the twentieth made to repeat the one before it.
    fendra::testing::damage_postings(segment.directory(), segment.meta(), segment.schema(), casa,
                                     [](std::span<std::uint8_t> bytes, const fendra::testing::PostingsLayout& l) {
                                         bytes[l.tail_start + 20] = 0x80;
                                     });
    DeleteCursor cursor = m_queue.cursor();
    m_queue.push({299, MUST(term_delete_target(m_index.schema(), casa))});  // after every document but the last
    const auto deleted = apply_deletes(segment, cursor, ids);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().kind(), FendraError::Kind::DataCorruption) << deleted.error().debug();
    EXPECT_EQ(deleted.error().data_corruption_record()->comment(),
              "postings of segment " + segment.id().short_uuid_string() + ": document 275 after document 275");
}

TEST(TermDeleteTarget, OnlyTermsOfIndexedFieldsOfTheSchemaMakeATarget) {
    const Schema schema = page_schema();
    EXPECT_TRUE(term_delete_target(schema, url_term(1)));
    const auto unindexed = term_delete_target(schema, Term::from_field_text(Field{3}, "x"));
    ASSERT_FALSE(unindexed);
    EXPECT_EQ(unindexed.error().display(), "Schema error: 'Field \"note\" is not indexed.'");
    EXPECT_FALSE(term_delete_target(schema, Term::from_field_text(Field{99}, "x")));
}

}  // namespace
}  // namespace fendra::indexer
