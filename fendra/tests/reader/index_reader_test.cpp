// Index reader: the first searcher, reloads after a commit (in memory and through the polling watcher of a real
// folder), generation numbers, manual reloads, failed reloads, and snapshots that outlive a reload.
#include "fendra/src/reader/index_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/tests/directory/test_support.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;
using directory::testing::LogRecorder;
using directory::testing::TempFolder;

// Hears every change of "meta.json" after the reader does: the watch machinery calls its callbacks one after the
// other in registration order, so once this one has run the reader's reload has finished.
class CommitNotice {
public:
    // Create it after the reader under test, since registration order puts this callback behind
    // the reader's. The callback keeps a pointer to this object.
    explicit CommitNotice(const directory::Directory& directory)
        : m_registration(MUST(directory.watch([this] {
              // The count changes under the same lock that the waits hold while testing it;
              // otherwise a change between a wait's test and its sleep could go unnoticed.
              const std::lock_guard guard(m_lock);
              ++m_count;
              m_changed.notify_all();
          }))) {}
    // Waits (bounded generously, for a loaded machine) until `n` changes were heard.
    [[nodiscard]] bool wait_for(int n) {
        // n counts from construction, not from the last wait, so the second commit needs
        // wait_for(2). A change already heard returns at once, and false means the time ran out.
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_count >= n; });
    }
    // Waits (as bounded) until `condition` holds, checking it again after each change heard.
    template <typename F>
    [[nodiscard]] bool wait_until(F condition) {
        // The condition runs with m_lock held, so it must not call this object's own waits. It is
        // tested before the first sleep as well, which covers a reload that finished earlier.
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(60), condition);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count = 0;
    // Declared last so that the lock, the condition variable and the count exist before the
    // callback can run, and so that the registration is destroyed before them.
    directory::WatchRegistration m_registration;
};

// Opens a reader that shares the index's directory and inventory; a failure ends in MUST, so tests
// that expect one build their own.
IndexReader open_reader(const TestIndex& index, ReloadPolicy policy) {
    IndexReaderBuilder builder(index.directory(), index.schema(),
                               std::make_shared<const Executor>(Executor::single_thread()), index.inventory());
    builder.reload_policy(policy);
    return MUST(std::move(builder).try_into());
}

TEST(IndexReader, SeesEachCommitAndOldSnapshotsKeepTheirCounts) {
    TestIndex index = TestIndex::in_memory();
    // An empty commit gives the reader something to open; without a commit try_into fails, as
    // WithoutAnIndexThereIsNoReader shows.
    index.commit();
    const IndexReader reader = open_reader(index, ReloadPolicy::OnCommit);
    CommitNotice notice(*index.directory());
    // Kept until the end of the test, both to show that its count stays 0 and to hold its
    // generation in the inventory.
    const Searcher empty = reader.searcher();
    EXPECT_TRUE(empty.segment_readers().empty());
    EXPECT_EQ(empty.generation().generation_id, 0u);

    index.add_segment({{"a", "0"}, {"b", "1"}});
    index.commit();
    ASSERT_TRUE(notice.wait_for(1));
    const Searcher first = reader.searcher();
    EXPECT_EQ(first.num_docs(), 2u);
    // The first searcher has generation 0 and each reload here adds one, so two commits lead to 2.
    EXPECT_EQ(first.generation().generation_id, 1u);

    index.add_segment({{"c", "2"}});
    index.commit();
    ASSERT_TRUE(notice.wait_for(2));
    EXPECT_EQ(reader.searcher().num_docs(), 3u);
    EXPECT_EQ(reader.searcher().generation().generation_id, 2u);
    EXPECT_EQ(empty.num_docs(), 0u) << "a snapshot never changes";
    EXPECT_EQ(first.num_docs(), 2u);
    // The three are empty with generation 0, first with 1, and the reader's current searcher with
    // 2.
    EXPECT_EQ(reader.searcher_generation_inventory().list().size(), 3u) << "all three are still held";
}

TEST(IndexReader, ManualReaderChangesOnlyWhenAskedAndNeverGoesBack) {
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a", "0"}});
    index.commit();
    const IndexReader reader = open_reader(index, ReloadPolicy::Manual);
    CommitNotice notice(*index.directory());
    index.add_segment({{"b", "1"}});
    index.commit();
    // Waiting for the notice makes the next check meaningful: the commit has been announced, so a
    // count of 1 means it was ignored, not that it was still on its way.
    ASSERT_TRUE(notice.wait_for(1));
    EXPECT_EQ(reader.searcher().num_docs(), 1u);
    MUST(reader.reload());
    EXPECT_EQ(reader.searcher().num_docs(), 2u);

    // Reloads racing with commits: whatever order they finish in, the last file's searcher stays current.
    std::vector<std::thread> reloaders;
    for (int t = 0; t < 4; ++t)
        reloaders.emplace_back([&] {
            // A failed assertion here leaves only the lambda, so it ends this thread's loop and
            // the join below still completes.
            for (int i = 0; i < 10; ++i) ASSERT_TRUE(reader.reload().has_value());
        });
    for (int i = 0; i < 5; ++i) {
        index.add_segment({{"c", "x"}});
        index.commit();
    }
    for (auto& t : reloaders) t.join();
    // The threads may have done their last reload before the final commit, so one more is needed
    // after the join before the count is certain.
    MUST(reader.reload());
    // One document at opening, one from the manual reload and five from the loop make 7.
    EXPECT_EQ(reader.searcher().num_docs(), 7u);
}

TEST(IndexReader, AFailedReloadIsLoggedAndKeepsTheCurrentSearcher) {
    LogRecorder log;
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a", "0"}});
    index.commit();
    const IndexReader reader = open_reader(index, ReloadPolicy::OnCommit);
    CommitNotice notice(*index.directory());
    const segment::SegmentMeta broken = index.add_segment({{"b", "1"}});
    // Removing the store file before the commit makes the commit list a segment that can't be
    // opened, which is how the reload is made to fail.
    ASSERT_TRUE(index.directory()->delete_file(broken.relative_path(segment::SegmentComponent::Store)).has_value());
    index.commit();
    ASSERT_TRUE(notice.wait_for(1));
    EXPECT_EQ(reader.searcher().num_docs(), 1u);
    // Still 0: the failed reload left the old searcher in place, generation included.
    EXPECT_EQ(reader.searcher().generation().generation_id, 0u);
    bool logged = false;
    // Only the level, the target and the start of the message are compared, because the cause that
    // follows depends on the error.
    for (const auto& line : log.lines())
        logged |= line.level == log::Level::Error && line.target == "fendra::reader" &&
                  line.message.starts_with("Error while loading searcher after commit was detected. ");
    EXPECT_TRUE(logged);
}

TEST(IndexReader, AFolderReaderSeesACommitWithinOnePoll) {
    TempFolder folder;
    // The short poll interval, 5 milliseconds, keeps the wait for the watcher brief.
    auto mmap = MUST(directory::MmapDirectory::open(folder.path(), std::chrono::milliseconds(5)));
    auto managed = std::make_shared<directory::ManagedDirectory>(
        MUST(directory::ManagedDirectory::open_managed(std::make_unique<directory::MmapDirectory>(std::move(mmap)))));
    TestIndex index(managed);
    // for_directory reads the index description from the folder, so a commit must have written it
    // first.
    index.commit();
    // No reload policy is set here, so the test relies on the default one following commits.
    auto builder = MUST(IndexReaderBuilder::for_directory(managed));
    const IndexReader reader = MUST(std::move(builder).try_into());
    CommitNotice notice(*managed);
    index.add_segment({{"casa", "0"}, {"casa azul", "1"}});
    index.commit();
    // The watcher also reports the file it finds on its first poll, so wait for the reload, not for a count.
    ASSERT_TRUE(notice.wait_until([&] { return reader.searcher().num_docs() == 2; }));
    EXPECT_EQ(MUST(reader.searcher().doc_freq(Term::from_field_text(kBody, "casa"))), 2u);
}

TEST(IndexReader, WithoutAnIndexThereIsNoReader) {
    TestIndex index = TestIndex::in_memory();
    // for_directory already fails, as nothing has been committed. The builder below is handed its
    // schema and can be made, so there the failure appears only in try_into.
    EXPECT_FALSE(IndexReaderBuilder::for_directory(index.directory()));
    IndexReaderBuilder builder(index.directory(), index.schema(),
                               std::make_shared<const Executor>(Executor::single_thread()), index.inventory());
    const auto reader = std::move(builder).try_into();
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().kind(), FendraError::Kind::OpenReadError);
}

TEST(IndexReader, AnIndexHandleGivesAReaderOverItsCommits) {
    Index index = MUST(IndexBuilder().schema(search_schema()).create_in_ram());
    // No commit was made by the test, yet the reader opens with 0 documents: creating the index is
    // enough, unlike with TestIndex.
    const IndexReader reader = MUST(IndexReaderBuilder::for_index(index).try_into());
    CommitNotice notice(index.directory());
    EXPECT_EQ(reader.searcher().num_docs(), 0u);
    auto writer = MUST(index.writer_with_num_threads(1, 15'000'000));
    Document doc;
    doc.add_text(kBody, "casa azul");
    MUST(writer.add_document(std::move(doc)));
    // add_document alone changes nothing for the reader; the commit publishes the document and
    // sets off the reload awaited below.
    MUST(writer.commit());
    ASSERT_TRUE(notice.wait_until([&] { return reader.searcher().num_docs() == 1; }));
    EXPECT_EQ(MUST(reader.searcher().doc_freq(Term::from_field_text(kBody, "azul"))), 1u);
}

}  // namespace
}  // namespace fendra
