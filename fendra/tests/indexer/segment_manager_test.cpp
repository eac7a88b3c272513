/*
 * Checks how SegmentManager keeps segment entries in an uncommitted and a committed register
 * through adds, commits, merges and a removal of everything. The fixture tracks each meta in one
 * inventory and takes entry cursors from one delete queue; its helpers reduce entries and metas to
 * ids for comparison. Committed ids are sorted on both sides where their order does not matter,
 * while the results of start_merge are compared in the order they come. No merge runs here: a
 * merged segment is just another tracked meta handed to end_merge.
 */
#include "fendra/src/indexer/segment_manager.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "fendra/tests/directory/test_support.hpp"

namespace fendra::indexer {
namespace {

using segment::SegmentId;
using segment::SegmentMeta;

class SegmentManagerTest : public ::testing::Test {
protected:
    // With `deleted` at 0 the meta has no delete record at all, rather than one with a count of 0.
    // meta(4, 4) is a segment without a live document.
    SegmentMeta meta(std::uint32_t max_doc, std::uint32_t deleted = 0) {
        std::optional<segment::DeleteMeta> deletes;
        if (deleted > 0) deletes = segment::DeleteMeta{deleted, 3};
        return m_inventory->track({SegmentId::generate_random(), max_doc, deletes});
    }
    SegmentEntry entry(const SegmentMeta& m) { return SegmentEntry(m, m_queue.cursor(), std::nullopt); }

    static std::vector<SegmentId> ids_of(const std::vector<SegmentEntry>& entries) {
        std::vector<SegmentId> ids;
        for (const SegmentEntry& e : entries) ids.push_back(e.segment_id());
        return ids;
    }
    // The ids are random, so this order means nothing by itself; it only makes two lists with the
    // same ids compare equal. The list is taken by value and the caller's stays as it was.
    static std::vector<SegmentId> sorted(std::vector<SegmentId> ids) {
        std::sort(ids.begin(), ids.end(), [](const SegmentId& a, const SegmentId& b) {
            return a.uuid_string() < b.uuid_string();
        });
        return ids;
    }
    static std::vector<SegmentId> ids_of(const std::vector<SegmentMeta>& metas) {
        std::vector<SegmentId> ids;
        for (const SegmentMeta& m : metas) ids.push_back(m.id());
        return ids;
    }

    std::shared_ptr<segment::SegmentMetaInventory> m_inventory = segment::SegmentMetaInventory::create();
    DeleteQueue m_queue;
};

TEST_F(SegmentManagerTest, StartingSegmentsAreCommittedAndNewOnesUncommittedUntilACommit) {
    const SegmentMeta a = meta(5), b = meta(6), c = meta(7);
    SegmentManager manager({a, b}, m_queue.cursor());
    manager.add_segment(entry(c));
    const auto entries = manager.segment_entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.front().segment_id(), c.id());  // uncommitted first
    EXPECT_EQ(sorted(ids_of(manager.committed_segment_metas())), sorted({a.id(), b.id()}));

    // commit takes the whole new committed list, not an addition to it: b is missing from it and
    // disappears, c moves over from the uncommitted side. The empty commit below therefore leaves
    // nothing in either register.
    manager.commit({entry(a), entry(c)});
    EXPECT_EQ(sorted(ids_of(manager.committed_segment_metas())), sorted({a.id(), c.id()}));
    manager.commit({});
    EXPECT_TRUE(manager.segment_entries().empty());
}

TEST_F(SegmentManagerTest, AnEntryWithAnExistingIdReplacesIt) {
    const SegmentMeta a = meta(5);
    SegmentManager manager({}, m_queue.cursor());
    manager.add_segment(entry(a));
    // with_delete_meta keeps the segment id, so this is the same segment with 2 deleted documents,
    // and the second add must not leave two entries.
    manager.add_segment(SegmentEntry(a.with_delete_meta(2, 9), m_queue.cursor(), std::nullopt));
    const auto entries = manager.segment_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().meta().num_deleted_docs(), 2u);
}

TEST_F(SegmentManagerTest, StartMergeNeedsAllIdsInOneRegisterAndKeepsTheirOrder) {
    const SegmentMeta c1 = meta(1), c2 = meta(2), u1 = meta(3), u2 = meta(4), u3 = meta(5);
    SegmentManager manager({c1, c2}, m_queue.cursor());
    for (const SegmentMeta& m : {u1, u2, u3}) manager.add_segment(entry(m));

    EXPECT_EQ(ids_of(MUST(manager.start_merge({u3.id(), u1.id(), u2.id()}))), (std::vector<SegmentId>{u3.id(), u1.id(), u2.id()}));
    EXPECT_EQ(ids_of(MUST(manager.start_merge({c2.id(), c1.id()}))), (std::vector<SegmentId>{c2.id(), c1.id()}));
    const auto mixed = manager.start_merge({c1.id(), u1.id()});
    ASSERT_FALSE(mixed);
    EXPECT_EQ(mixed.error().display(),
              "An invalid argument was passed: 'Merge operation sent for segments that are not all uncommitted or "
              "committed.'");
    // start_merge only looks entries up. After two accepted calls and a refused one, the 2
    // committed and 3 uncommitted entries are still there.
    EXPECT_EQ(manager.segment_entries().size(), 5u);
}

TEST_F(SegmentManagerTest, EndMergeReplacesTheInputsWhereverTheyAreNow) {
    const SegmentMeta u1 = meta(3), u2 = meta(4), merged = meta(7), merged_again = meta(7);
    SegmentManager manager({}, m_queue.cursor());
    manager.add_segment(entry(u1));
    manager.add_segment(entry(u2));
    // A commit moved the inputs while they were merged: the merged segment is committed.
    manager.commit(manager.segment_entries());
    EXPECT_EQ(MUST(manager.end_merge({u1.id(), u2.id()}, entry(merged))), RegisterKind::Committed);
    EXPECT_EQ(ids_of(manager.committed_segment_metas()), (std::vector<SegmentId>{merged.id()}));
    // No live document: only the inputs go.
    EXPECT_EQ(MUST(manager.end_merge({merged.id()}, std::nullopt)), RegisterKind::Committed);
    EXPECT_TRUE(manager.segment_entries().empty());

    // The input is back on the uncommitted side this time, so the merged entry has to land there
    // too, although the previous merges ended in the committed register.
    manager.add_segment(entry(u1));
    EXPECT_EQ(MUST(manager.end_merge({u1.id()}, entry(merged_again))), RegisterKind::Uncommitted);
}

TEST_F(SegmentManagerTest, EndMergeAfterRemovingAllFailsWithItsWarnings) {
    const SegmentMeta u1 = meta(3), merged = meta(3);
    SegmentManager manager({}, m_queue.cursor());
    manager.add_segment(entry(u1));
    manager.remove_all_segments();
    directory::testing::LogRecorder log;
    const auto ended = manager.end_merge({u1.id()}, entry(merged));
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().display(),
              "An invalid argument was passed: 'The segments that were merged could not be found in the "
              "SegmentManager. This is not necessarily a bug, and can happen after a rollback for instance.'");
    EXPECT_TRUE(log.has(log::Level::Warn, "fendra::indexer::segment_manager",
                        "segment_ids: [" + u1.id().debug() + "], committed_ids: [], uncommitted_ids []"));
    EXPECT_TRUE(log.has(log::Level::Warn, "fendra::indexer::segment_manager", "couldn't find segment in SegmentManager"));
    // The failed call must not add the merged entry either, or segments removed before the merge
    // ended would come back through it.
    EXPECT_TRUE(manager.segment_entries().empty());
}

TEST_F(SegmentManagerTest, CommittedSegmentsWithoutALiveDocumentAreDropped) {
    const SegmentMeta full = meta(4), all_deleted = meta(4, 4), no_docs = meta(0), some_deleted = meta(4, 1);
    SegmentManager manager({full, all_deleted, no_docs, some_deleted}, m_queue.cursor());
    const SegmentMeta empty_uncommitted = meta(0);
    manager.add_segment(entry(empty_uncommitted));
    // Live documents are 4 - 0, 4 - 4, 0 and 4 - 1, so only the first and the last stay. With the
    // empty uncommitted entry that makes the 3 entries counted below.
    EXPECT_EQ(sorted(ids_of(manager.committed_segment_metas())), sorted({full.id(), some_deleted.id()}));
    // Empty uncommitted segments wait for the commit that moves them.
    EXPECT_EQ(manager.segment_entries().size(), 3u);
}

TEST_F(SegmentManagerTest, MergeableSegmentsLeaveOutThoseInAMerge) {
    const SegmentMeta c1 = meta(1), c2 = meta(2), u1 = meta(3);
    SegmentManager manager({c1, c2}, m_queue.cursor());
    manager.add_segment(entry(u1));
    // One id from each register is excluded: c1 is left on the committed side and nothing on the
    // other.
    const auto [committed, uncommitted] = manager.get_mergeable_segments({c2.id(), u1.id()});
    EXPECT_EQ(ids_of(committed), (std::vector<SegmentId>{c1.id()}));
    EXPECT_TRUE(uncommitted.empty());
}

}  // namespace
}  // namespace fendra::indexer
