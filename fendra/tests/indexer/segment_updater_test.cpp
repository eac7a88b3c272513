/*
 * Drives a SegmentUpdater over a RAM directory and checks what a commit makes visible, and when.
 * Work enters through the schedule calls, runs on the updater's own thread and reports through a
 * future, so the tests wait on each future before they look at the result. A commit is observed in
 * several places that must agree: the metadata the updater keeps in memory, meta.json as the index
 * loads it, and the list of searchable segments. A flag shared with the directory lets a test make
 * the meta.json write fail between two commits. The last tests cover dropped promises and the
 * collection of files whose segment is no longer held.
 */
#include "fendra/src/indexer/segment_updater.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "fendra/src/directory/ram_directory.hpp"
#include "fendra/src/directory/thread_name.hpp"
#include "fendra/src/index/index_meta_json.hpp"
#include "fendra/tests/directory/delegating_directory.hpp"
#include "fendra/tests/directory/test_support.hpp"
#include "fendra/tests/indexer/writer_test_support.hpp"

namespace fendra::indexer {
namespace {

using namespace testing;
using segment::SegmentId;
using segment::SegmentMeta;

// Refuses to replace meta.json while `fail` is set.
class MetaRefusingDirectory final : public directory::testing::DelegatingDirectory {
public:
    MetaRefusingDirectory(std::shared_ptr<const Directory> inner, std::shared_ptr<std::atomic<bool>> fail)
        : DelegatingDirectory(std::move(inner)), m_fail(std::move(fail)) {}
    // The clone shares the flag instead of copying its value, so a test that flips it reaches
    // every clone of this directory, including those made before the flip.
    std::unique_ptr<Directory> clone_boxed() const override {
        return std::make_unique<MetaRefusingDirectory>(inner(), m_fail);
    }
    // The refusal comes before delegation, so the previous meta.json stays intact. Other paths
    // still pass through while the flag is set, which confines the failure to the commit record.
    std::expected<void, IoError> atomic_write(const std::string& p, std::span<const std::uint8_t> b) const override {
        if (p == "meta.json" && m_fail->load()) return std::unexpected(IoError::other("disk full"));
        return DelegatingDirectory::atomic_write(p, b);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_fail;
};

class SegmentUpdaterTest : public ::testing::Test {
protected:
    SegmentUpdaterTest()
        : m_fail(std::make_shared<std::atomic<bool>>(false)),
          m_index(MUST(IndexBuilder().schema(page_schema()).create(std::make_unique<MetaRefusingDirectory>(
              std::make_shared<directory::RamDirectory>(), m_fail)))),
          m_updater(MUST(SegmentUpdater::create(m_index, Stamper(0), m_queue.cursor()))) {}
    // kill comes before shutdown so that tasks are already refused when the updater is shut down.
    // One test kills the updater itself, so kill has to tolerate a second call.
    ~SegmentUpdaterTest() override {
        m_updater.kill();
        m_updater.shutdown();
    }

    // A segment record without files: no delete is pending, so committing never opens it.
    SegmentEntry entry(std::uint32_t max_doc) {
        return SegmentEntry(m_index.inventory().track({SegmentId::generate_random(), max_doc, std::nullopt}),
                            m_queue.cursor(), std::nullopt);
    }
    // Returns the raw text rather than parsed metadata, so a test can compare the file byte for
    // byte or see that a key is absent.
    std::string meta_text() const {
        const auto bytes = MUST(m_index.directory().atomic_read("meta.json"));
        return {bytes.begin(), bytes.end()};
    }

    // Members are initialised in declaration order, whatever the constructor's list says. The
    // index needs m_fail, and the updater needs both the index and a cursor of the queue, so it
    // stays last. It is also destroyed first, while the things it was built from still exist.
    std::shared_ptr<std::atomic<bool>> m_fail;
    DeleteQueue m_queue;
    Index m_index;
    SegmentUpdater m_updater;
};

TEST_F(SegmentUpdaterTest, ACommitWithoutSegmentsWritesItsOpstampAndPayload) {
    EXPECT_EQ(MUST(m_updater.schedule_commit(7, std::string("carga")).wait()), 7u);
    const IndexMeta meta = MUST(m_index.load_metas());
    EXPECT_TRUE(meta.segments.empty());
    EXPECT_EQ(meta.opstamp, 7u);
    EXPECT_EQ(meta.payload, "carga");
    EXPECT_EQ(m_updater.load_meta()->opstamp, 7u);
}

TEST_F(SegmentUpdaterTest, SegmentsBecomeVisibleAtTheCommitLargestFirst) {
    // Waiting on each add fixes the arrival order as 3, 9, 1, 5, so the 9, 5, 3, 1 expected below
    // can only come from sorting by max_doc.
    for (std::uint32_t max_doc : {3, 9, 1, 5}) MUST(m_updater.schedule_add_segment(entry(max_doc)).wait());
    EXPECT_TRUE(MUST(m_index.searchable_segment_metas()).empty());
    MUST(m_updater.schedule_commit(4, std::nullopt).wait());
    std::vector<std::uint32_t> max_docs;
    for (const SegmentMeta& meta : MUST(m_index.searchable_segment_metas())) max_docs.push_back(meta.max_doc());
    EXPECT_EQ(max_docs, (std::vector<std::uint32_t>{9, 5, 3, 1}));
    // A commit without a payload leaves the key out of the JSON altogether.
    EXPECT_EQ(meta_text().find("\"payload\""), std::string::npos);
}

TEST_F(SegmentUpdaterTest, AKilledUpdaterRefusesTasksAndLeavesMetaJsonAlone) {
    MUST(m_updater.schedule_commit(2, std::nullopt).wait());
    const std::string before = meta_text();
    m_updater.kill();
    EXPECT_FALSE(m_updater.is_alive());
    // Scheduling on a killed updater still returns a future. The refusal arrives through wait, so
    // callers need no separate check before they schedule.
    const auto refused = m_updater.schedule_commit(3, std::nullopt).wait();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "System error.'Segment updater killed'");
    EXPECT_FALSE(m_updater.schedule_add_segment(entry(1)).wait());
    EXPECT_EQ(meta_text(), before);
    // save_metas on a killed updater reports success but writes nothing: the text is unchanged and
    // opstamp 9 never reaches the file. Its result alone therefore does not prove that metadata
    // was saved.
    EXPECT_TRUE(m_updater.save_metas(9, std::nullopt));
    EXPECT_EQ(meta_text(), before);
}

TEST_F(SegmentUpdaterTest, AFailedMetaWriteKeepsThePreviousCommitEverywhere) {
    MUST(m_updater.schedule_add_segment(entry(2)).wait());
    MUST(m_updater.schedule_commit(5, std::nullopt).wait());
    m_fail->store(true);
    // Adding a segment succeeds even while meta.json is refused, since the file is not rewritten
    // until a commit. The commit at opstamp 6 is the first step to fail.
    MUST(m_updater.schedule_add_segment(entry(3)).wait());
    const auto failed = m_updater.schedule_commit(6, std::nullopt).wait();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), FendraError::Kind::IoError);
    // Memory must not run ahead of disk: both still report opstamp 5 and one segment. The segment
    // added since then is kept by the updater, so the commit at 7 publishes two.
    EXPECT_EQ(m_updater.load_meta()->opstamp, 5u);
    EXPECT_EQ(MUST(m_index.load_metas()).opstamp, 5u);
    EXPECT_EQ(MUST(m_index.searchable_segment_metas()).size(), 1u);
    // The next commit that can write publishes both segments.
    m_fail->store(false);
    MUST(m_updater.schedule_commit(7, std::nullopt).wait());
    EXPECT_EQ(MUST(m_index.searchable_segment_metas()).size(), 2u);
}

TEST_F(SegmentUpdaterTest, TasksRunOneAtATimeInOrderOnTheUpdaterThread) {
    std::vector<int> order;
    std::vector<std::string> threads;
    std::vector<FutureResult<void>> futures;
    for (int i = 0; i < 20; ++i) {
        // The index i is captured by value because the task may run after the loop has moved on.
        // The vectors are captured by reference and have no lock: that is sound because tasks run
        // one at a time, and this thread reads the vectors after it has waited on every future.
        futures.push_back(m_updater.schedule_task<void>([&, i]() -> FendraResult<void> {
            order.push_back(i);
            threads.push_back(directory::current_thread_logical_name());
            return {};
        }));
    }
    for (auto& f : futures) MUST(std::move(f).wait());
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
    for (const std::string& t : threads) EXPECT_EQ(t, "segment_updater");
}

TEST(FutureResultTest, ADroppedTaskGivesTheFailureTextInsteadOfBlocking) {
    // The text given to pending becomes the error if the promise is destroyed unfulfilled. The
    // inner scope below moves the promise into a local that dies there, so wait finds it broken
    // and returns instead of hanging.
    auto [future, promise] = FutureResult<int>::pending("lost");
    { auto gone = std::move(promise); }
    const auto result = std::move(future).wait();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "System error.'lost'");
    EXPECT_EQ(MUST(FutureResult<int>::ready(4).wait()), 4);
}

TEST(SegmentUpdaterGc, FilesOfASegmentStillHeldSurviveACollection) {
    const Index index = Index::create_in_ram(page_schema());
    DeleteQueue queue;
    SegmentUpdater updater = MUST(SegmentUpdater::create(index, Stamper(0), queue.cursor()));
    // The optional lets the test drop its handle on the segment at a chosen moment. The segment is
    // never committed, so this handle is what protects its file.
    std::optional<SegmentMeta> held(index.inventory().track({SegmentId::generate_random(), 1, std::nullopt}));
    const std::string file = held->relative_path(segment::SegmentComponent::Store);
    // This id is never given to the inventory, so no segment accounts for the file and the first
    // collection must take it.
    const std::string orphan = SegmentId::generate_random().uuid_string() + ".store";
    for (const std::string& name : {file, orphan}) {
        auto w = MUST(index.directory().open_write(name));
        MUST(w.terminate());
    }
    const auto outcome = MUST(updater.garbage_collect_files());
    EXPECT_EQ(outcome.deleted, (std::vector<std::string>{orphan}));
    EXPECT_TRUE(MUST(index.directory().exists(file)));
    // Dropping the handle removes the last claim on the segment, so the same file that survived
    // the first collection goes in the second.
    held.reset();
    MUST(updater.garbage_collect_files());
    EXPECT_FALSE(MUST(index.directory().exists(file)));
    updater.kill();
    updater.shutdown();
}

}  // namespace
}  // namespace fendra::indexer
