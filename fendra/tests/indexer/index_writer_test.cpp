#include "fendra/src/indexer/index_writer.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>

#include <mutex>
#include <thread>
#include <vector>

#include "fendra/src/directory/mmap_directory.hpp"
#include "fendra/src/index/index_meta_file.hpp"
#include "fendra/src/indexer/merge_policy.hpp"
#include "fendra/src/reader/index_reader.hpp"
#include "fendra/tests/directory/delegating_directory.hpp"
#include "fendra/tests/directory/failing_disk.hpp"
#include "fendra/tests/directory/test_support.hpp"
#include "fendra/tests/indexer/writer_test_support.hpp"

// Every call that changes the allocator for the whole process, counted; the engine runs inside the browser, whose
// allocator is not the engine's to tune. Calls reach the real setting unchanged.
namespace {
std::atomic<int> g_mallopt_calls{0};
}  // namespace

extern "C" int mallopt(int param, int value) {
    g_mallopt_calls.fetch_add(1);
    using Real = int (*)(int, int);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "mallopt"));
    return real != nullptr ? real(param, value) : 0;
}

namespace fendra::indexer {
namespace {

using directory::testing::LogRecorder;
using directory::testing::TempFolder;
using namespace testing;

TEST(IndexWriterThreads, TheBudgetSetsTheWorkerCount) {
    struct Case {
        const char* name;
        std::size_t budget;
        std::size_t processors;
        std::size_t threads;
    };
    const Case cases[] = {
        {"local index budget, one processor", 15'000'000, 1, 1},
        {"local index budget, many processors", 15'000'000, 16, 1},
        {"eight full arenas", 120'000'000, 8, 8},
        {"eight processors, arenas too small", 100'000'000, 8, 6},
        {"more processors than the cap", 1'000'000'000, 64, 8},
        {"no processor reported", 30'000'000, 0, 1},
        {"below one arena", 14'999'999, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(num_threads_for_budget(c.budget, c.processors), c.threads);
    }
}

// The writer once fixed the allocator's size for mapping blocks apart, for the whole process, so that its merges'
// buffers left the heap when freed; its large buffers are now mapped by the engine itself (mapped_allocator.hpp).
TEST(IndexWriterMemory, IndexingAndMergingLeaveTheProcessAllocatorSettingsAlone) {
    const Index index = Index::create_in_ram(page_schema());
    {
        IndexWriter writer = MUST(index.writer(kBudget));
        // One segment a commit: the policy merges each eight.
        for (std::uint64_t d = 0; d < 17; ++d) {
            MUST(writer.add_document(page(d)));
            MUST(writer.commit());
        }
        MUST(writer.wait_merging_threads());
    }
    EXPECT_EQ(MUST(index.reader()).searcher().num_docs(), 17u);
    // Counted since the process started: a call made by any earlier writer of this run counts too.
    EXPECT_EQ(g_mallopt_calls.load(), 0);
}

TEST(IndexWriterCreation, AnArenaOutsideItsBoundsIsRefusedAndTheLockReleased) {
    const Index index = Index::create_in_ram(page_schema());
    const auto small = index.writer_with_num_threads(1, 14'999'999);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().display(),
              "An invalid argument was passed: 'The memory arena in bytes per thread needs to be at least 15000000.'");
    const auto large = index.writer_with_num_threads(4, 4 * std::size_t{4'293'967'295});
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().display(),
              "An invalid argument was passed: 'The memory arena in bytes per thread cannot exceed 4293967295'");
    // The lock went with the refusal: a valid writer can be made at once.
    EXPECT_TRUE(index.writer_with_num_threads(1, kBudget));
}

TEST(IndexWriterLock, ASecondWriterFailsUntilTheFirstIsDropped) {
    TempFolder folder;
    const Index index = MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), page_schema()));
    std::optional<IndexWriter> first(MUST(index.writer(kBudget)));
    // From another thread, through another handle of the same folder.
    std::optional<FendraResult<IndexWriter>> attempt;
    std::thread([&] {
        const Index other = MUST(Index::open(MUST(open_index_folder(folder.path()))));
        attempt.emplace(other.writer(kBudget));
    }).join();
    ASSERT_TRUE(attempt);
    const FendraResult<IndexWriter>& second = *attempt;
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind(), FendraError::Kind::LockFailure);
    EXPECT_EQ(second.error().debug(),
              "LockFailure(LockBusy, Some(\"" + std::string(kLockFailureText) + "\"))");
    first.reset();
    EXPECT_TRUE(index.writer(kBudget));
}

// Those of `files` that belong to a segment the meta.json text names (it writes a segment id with hyphens, a file
// name without).
std::vector<std::string> files_named_by(std::string meta, const std::vector<std::string>& files) {
    std::erase(meta, '-');
    std::vector<std::string> named;
    for (const std::string& file : files) {
        if (meta.find(file.substr(0, file.find('.'))) != std::string::npos) named.push_back(file);
    }
    return named;
}

// Records, at every write of meta.json, the terminated files still waiting for the disk that belong to a segment
// the new meta.json names (a merge running meanwhile may have files of its own, not yet named, waiting).
class MetaWriteWatcher final : public directory::testing::DelegatingDirectory {
public:
    MetaWriteWatcher(std::shared_ptr<const directory::MmapDirectory> folder,
                     std::shared_ptr<std::vector<std::vector<std::string>>> seen)
        : DelegatingDirectory(folder), m_folder(std::move(folder)), m_seen(std::move(seen)) {}
    std::unique_ptr<directory::Directory> clone_boxed() const override {
        return std::make_unique<MetaWriteWatcher>(m_folder, m_seen);
    }
    std::expected<void, IoError> atomic_write(const std::string& path, std::span<const std::uint8_t> bytes) const override {
        if (path == "meta.json") {
            std::vector<std::string> named = files_named_by(
                std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()), m_folder->unsynced_files());
            std::lock_guard lock(m_mutex);
            m_seen->push_back(std::move(named));
        }
        return DelegatingDirectory::atomic_write(path, bytes);
    }

private:
    std::shared_ptr<const directory::MmapDirectory> m_folder;
    std::shared_ptr<std::vector<std::vector<std::string>>> m_seen;
    mutable std::mutex m_mutex;
};

TEST(IndexWriterCommit, EveryFileIsOnTheDiskBeforeMetaJsonCanNameIt) {
    TempFolder folder;
    auto mmap = std::make_shared<const directory::MmapDirectory>(MUST(directory::MmapDirectory::open(folder.path())));
    auto seen = std::make_shared<std::vector<std::vector<std::string>>>();
    const Index index = MUST(Index::open_or_create(std::make_unique<MetaWriteWatcher>(mmap, seen), page_schema()));
    {
        IndexWriter writer = MUST(index.writer(kBudget));
        // New segments, deletes of committed documents (their delete files) and the merges the policy starts.
        for (std::uint64_t id = 0; id < 30; id += 3) {
            for (std::uint64_t d = id; d < id + 3; ++d) MUST(writer.add_document(page(d)));
            if (id > 0) writer.delete_term(url_term(id - 2));
            MUST(writer.commit());
        }
        MUST(writer.wait_merging_threads());
        MUST(writer.commit());
    }
    EXPECT_GE(seen->size(), 11u);
    for (std::size_t i = 0; i < seen->size(); ++i) {
        EXPECT_EQ((*seen)[i], std::vector<std::string>{}) << "meta.json write " << i;
    }
    const Index reopened = MUST(Index::open(MUST(open_index_folder(folder.path()))));
    EXPECT_EQ(MUST(reopened.reader()).searcher().num_docs(), 21u);
}

// The same promise on a real folder, where a new segment's files are left waiting until the commit that names
// them makes them durable in one batch with meta.json: when a commit returns, no file of a segment it names waits.
TEST(IndexWriterCommit, NoFileOfACommittedSegmentStillWaitsForTheDiskWhenTheCommitReturns) {
    TempFolder folder;
    const directory::MmapDirectory mmap = MUST(directory::MmapDirectory::open(folder.path()));
    const Index index = MUST(Index::open_or_create(mmap.clone_boxed(), page_schema()));
    const auto waiting_and_named = [&] {
        const std::vector<std::uint8_t> bytes = MUST(mmap.atomic_read("meta.json"));
        return files_named_by(std::string(bytes.begin(), bytes.end()), mmap.unsynced_files());
    };
    IndexWriter writer = MUST(index.writer(kBudget));
    for (std::uint64_t d = 0; d < 20; ++d) {
        MUST(writer.add_document(page(d)));
        if (d % 4 == 3) writer.delete_term(url_term(d - 1));
        MUST(writer.commit());
        EXPECT_EQ(waiting_and_named(), std::vector<std::string>{}) << "after commit " << d;
    }
    MUST(writer.wait_merging_threads());
    EXPECT_EQ(waiting_and_named(), std::vector<std::string>{}) << "after the merges";
    EXPECT_EQ(MUST(index.reader()).searcher().num_docs(), 15u);
}

// A segment whose file failed to reach the disk is left out of every later meta.json: the commit that met the
// failure reports it, and so does every commit after it, instead of publishing the segment as if it were whole.
TEST(IndexWriterCommit, NoCommitNamesASegmentWhoseFileFailedToReachTheDisk) {
    TempFolder folder;
    directory::testing::FailingDisk disk;
    const directory::MmapDirectory mmap =
        MUST(directory::MmapDirectory::open(folder.path(), directory::kMetaPollInterval, disk.sync()));
    const Index index = MUST(Index::open_or_create(mmap.clone_boxed(), page_schema()));
    {
        IndexWriter writer = MUST(index.writer_with_num_threads(1, kBudget));
        writer.set_merge_policy(std::make_shared<NoMergePolicy>());
        MUST(writer.add_document(page(1)));
        MUST(writer.commit());
        disk.fail_next(".idx");
        MUST(writer.add_document(page(2)));
        const auto failed = writer.commit();
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().io_error()->os_code(), EIO);
        for (int later = 0; later < 2; ++later) {
            SCOPED_TRACE(later);
            const auto again = writer.commit();
            ASSERT_FALSE(again.has_value()) << "a later commit would name the segment";
            EXPECT_EQ(again.error().io_error()->os_code(), EIO);
        }
    }
    const Index reopened = MUST(Index::open(MUST(open_index_folder(folder.path()))));
    EXPECT_EQ(MUST(reopened.reader()).searcher().num_docs(), 1u) << "the first commit, whole";
}

TEST(IndexWriterStamps, StampsStartAtTheCommittedOpstampAndNeverGoBack) {
    TempFolder folder;
    {
        const Index index = MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), page_schema()));
        IndexWriter writer = MUST(index.writer(kBudget));
        EXPECT_EQ(MUST(writer.add_document(page(1))), 0u);
        EXPECT_EQ(writer.delete_term(url_term(9)), 1u);
        // Every search for merges takes a stamp too: after the new segment is handed in (2) and after each
        // commit. A commit with nothing new still takes a stamp and still commits.
        EXPECT_EQ(MUST(writer.commit()), 3u);
        EXPECT_EQ(MUST(writer.commit()), 5u);
        EXPECT_EQ(MUST(index.load_metas()).opstamp, 5u);
    }
    const Index index = MUST(Index::open(MUST(open_index_folder(folder.path()))));
    IndexWriter writer = MUST(index.writer(kBudget));
    EXPECT_EQ(MUST(writer.add_document(page(2))), 5u);
    EXPECT_EQ(writer.delete_term(url_term(2)), 6u);
    // Delete-all keeps counting forward: what is in flight keeps its stamps, and the next commit is newer.
    writer.delete_all_documents();
    EXPECT_EQ(MUST(writer.add_document(page(3))), 7u);
    EXPECT_EQ(MUST(writer.commit()), 9u);
    EXPECT_EQ(MUST(index.load_metas()).opstamp, 9u);
}

TEST(IndexWriterWorkers, WorkersAreNamedByNumberAndReplacedAtEachCommit) {
    const Index index = Index::create_in_ram(page_schema());
    LogRecorder log;
    IndexWriter writer = MUST(index.writer_with_num_threads(2, 2 * kBudget));
    EXPECT_EQ(writer.num_threads(), 2u);
    EXPECT_EQ(writer.memory_budget_per_thread(), kBudget);
    MUST(writer.add_document(page(1)));
    MUST(writer.commit());
    EXPECT_TRUE(log.has(log::Level::Info, "fendra::indexer::index_writer", "Preparing commit"));
    // Stamp 1 went to the merge search after the worker's segment was handed in.
    EXPECT_TRUE(log.has(log::Level::Info, "fendra::indexer::index_writer", "Prepared commit 2"));
    EXPECT_TRUE(log.has(log::Level::Info, "fendra::indexer::prepared_commit", "committing 2"));
    EXPECT_EQ(committed_ids(index), (std::vector<std::uint64_t>{1}));
}

TEST(IndexWriterCommit, ACommitHoldsExactlyTheDocumentsAddedBeforeIt) {
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer_with_num_threads(3, 3 * kBudget));
    for (std::uint64_t id = 0; id < 50; ++id) MUST(writer.add_document(page(id)));
    EXPECT_TRUE(committed_ids(index).empty());
    MUST(writer.commit());
    EXPECT_EQ(committed_ids(index), range_ids(0, 50));
    for (std::uint64_t id = 50; id < 60; ++id) MUST(writer.add_document(page(id)));
    // Not committed: a new reader does not see them, and dropping the writer discards them.
    EXPECT_EQ(committed_ids(index), range_ids(0, 50));
}

TEST(IndexWriterDeletes, DeletesRemoveOnlyOlderDocuments) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;  // "add N", "del N", "commit"
        std::vector<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"delete after add, same segment", {"add 1", "add 2", "del 1", "commit"}, {2}},
        {"delete before add, same segment", {"del 1", "add 1", "commit"}, {1}},
        {"replace a page: delete its url then add it again", {"add 1", "add 2", "commit", "del 1", "add 1", "commit"},
         {1, 2}},
        {"delete a committed page", {"add 1", "add 2", "commit", "del 2", "commit"}, {1}},
        {"delete twice", {"add 1", "del 1", "commit", "del 1", "commit"}, {}},
        {"delete of a missing page", {"add 1", "del 7", "commit"}, {1}},
        {"uncommitted delete", {"add 1", "commit", "del 1"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Index index = Index::create_in_ram(page_schema());
        IndexWriter writer = MUST(index.writer(kBudget));
        for (const std::string& step : c.steps) {
            if (step == "commit") {
                MUST(writer.commit());
            } else if (step.starts_with("add ")) {
                MUST(writer.add_document(page(std::stoull(step.substr(4)))));
            } else {
                writer.delete_term(url_term(std::stoull(step.substr(4))));
            }
        }
        EXPECT_EQ(committed_ids(index), c.expected);
    }
}

TEST(IndexWriterDeletes, ATermOfAFieldThatIsNotIndexedDeletesNothing) {
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer(kBudget));
    Document doc = page(1);
    doc.add_text(Field{3}, "nota");
    MUST(writer.add_document(std::move(doc)));
    EXPECT_EQ(writer.delete_term(Term::from_field_text(Field{3}, "nota")), 1u);
    // A term of a field the schema does not have is refused the same way, without ending the process.
    EXPECT_EQ(writer.delete_term(Term::from_field_text(Field{40}, "nota")), 2u);
    MUST(writer.commit());
    EXPECT_EQ(committed_ids(index), (std::vector<std::uint64_t>{1}));
}

TEST(IndexWriterDeleteAll, DeleteAllAndCommitLeaveNoSegmentAndCollectTheFiles) {
    TempFolder folder;
    const Index index = MUST(Index::open_or_create(MUST(open_index_folder(folder.path())), page_schema()));
    IndexWriter writer = MUST(index.writer(kBudget));
    for (std::uint64_t id = 0; id < 20; ++id) MUST(writer.add_document(page(id)));
    MUST(writer.commit());
    const auto segments = MUST(index.searchable_segment_metas());
    ASSERT_EQ(segments.size(), 1u);
    const std::string store_file = segments.front().relative_path(segment::SegmentComponent::Store);
    EXPECT_TRUE(std::filesystem::exists(folder.file(store_file)));

    writer.delete_all_documents();
    MUST(writer.commit());
    EXPECT_TRUE(MUST(index.searchable_segment_metas()).empty());
    // The last record of the old segment is still held here; once it goes, the next collection deletes its files.
    EXPECT_TRUE(std::filesystem::exists(folder.file(store_file)));
    std::vector<segment::SegmentMeta>().swap(const_cast<std::vector<segment::SegmentMeta>&>(segments));
    MUST(writer.commit());
    EXPECT_FALSE(std::filesystem::exists(folder.file(store_file)));
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "meta.json" || name.starts_with(".")) << name;
    }
}

TEST(IndexWriterDeleteAll, DocumentsInFlightAtDeleteAllAreCommittedWithIt) {
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer(kBudget));
    MUST(writer.add_document(page(1)));
    MUST(writer.commit());
    MUST(writer.add_document(page(2)));
    writer.delete_all_documents();
    MUST(writer.commit());
    EXPECT_EQ(committed_ids(index), (std::vector<std::uint64_t>{2}));
}

TEST(IndexWriterFailure, ABadDocumentFailsTheNextCommitAndTheWriterRecovers) {
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer(kBudget));
    MUST(writer.add_document(page(1)));
    MUST(writer.commit());
    MUST(writer.add_document(page(2)));
    MUST(writer.add_document(bad_page()));  // accepted here: the worker finds the fault
    // Adds fail once the worker has ended; polled until then, with a generous bound for a loaded machine.
    bool refused = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::uint64_t attempt = 0; !refused && std::chrono::steady_clock::now() < deadline; ++attempt) {
        auto added = writer.add_document(page(100 + attempt));
        if (!added) {
            refused = true;
            EXPECT_EQ(added.error().display(),
                      "An error occurred in a thread: 'An index writer was killed. A worker thread encountered an "
                      "error (io::Error most likely) or panicked.'");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(refused);
    const auto failed = writer.commit();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "Schema error: 'Expected a U64 for field \"id\"'");
    // The failed segment is lost, the last commit is intact, and the writer takes documents again.
    EXPECT_EQ(committed_ids(index), (std::vector<std::uint64_t>{1}));
    MUST(writer.add_document(page(3)));
    MUST(writer.commit());
    EXPECT_EQ(committed_ids(index), (std::vector<std::uint64_t>{1, 3}));
}

TEST(IndexWriterRollback, RollbackDiscardsEverythingSinceTheLastCommit) {
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer(kBudget));
    MUST(writer.add_document(page(1)));
    MUST(writer.add_document(page(2)));
    const std::uint64_t committed = MUST(writer.commit());
    MUST(writer.add_document(page(3)));
    writer.delete_term(url_term(1));
    writer.delete_all_documents();
    EXPECT_EQ(MUST(writer.rollback()), committed);
    EXPECT_GT(MUST(writer.add_document(page(4))), committed);
    MUST(writer.commit());
    EXPECT_EQ(committed_ids(index), (std::vector<std::uint64_t>{1, 2, 4}));
}

TEST(IndexWriterSegments, TheMemoryLimitFlushesASegmentAndStartsTheNext) {
    const Index index = Index::create_in_ram(page_schema());
    LogRecorder log;
    IndexWriter writer = MUST(index.writer(kBudget));
    // Words seen nowhere else grow the term index fastest, until the writer reaches budget - margin.
    std::uint64_t id = 0;
    bool flushed = false;
    while (!flushed && id < 100'000) {
        std::string body;
        for (int w = 0; w < 1000; ++w) body += "u" + std::to_string(id) + "x" + std::to_string(w) + " ";
        MUST(writer.add_document(page(id, body)));
        ++id;
        if (id % 20 == 0) {
            for (const auto& line : log.lines()) flushed |= line.message.starts_with("Buffer limit reached");
        }
    }
    MUST(writer.commit());
    ASSERT_TRUE(flushed);
    EXPECT_GE(MUST(index.searchable_segment_metas()).size(), 2u);
    EXPECT_EQ(committed_ids(index).size(), id);
}


TEST(IndexWriterSegments, ASegmentAfterOthersIsTheSegmentAWriterOfItsOwnWouldWrite) {
    // The worker hands its term table to the next segment and to the next commit's worker. Each segment must hold
    // only its own terms and be, file for file, what a new writer makes of the same documents.
    constexpr int kRounds = 4;
    constexpr std::uint64_t kPerRound = 5;
    auto round_pages = [](int round) {
        std::vector<Document> pages;
        for (std::uint64_t i = 0; i < kPerRound; ++i) {
            std::string body = "comum";
            for (int w = 0; w < 30 * (round + 1); ++w) body += " r" + std::to_string(round) + "w" + std::to_string(w + i);
            pages.push_back(page(static_cast<std::uint64_t>(round) * 100 + i, body));
        }
        return pages;
    };
    using Files = std::vector<std::vector<std::uint8_t>>;
    auto files_of = [](const Index& index, const segment::SegmentMeta& meta) {
        Files files;
        for (const auto component : {segment::SegmentComponent::Postings, segment::SegmentComponent::Positions,
                                     segment::SegmentComponent::Terms, segment::SegmentComponent::FieldNorms,
                                     segment::SegmentComponent::FastFields}) {
            const auto bytes = MUST(MUST(index.directory().open_read(meta.relative_path(component))).read_bytes());
            files.emplace_back(bytes.as_span().begin(), bytes.as_span().end());
        }
        return files;
    };
    auto body_terms = [](const Index& index, const segment::SegmentMeta& meta) {
        const auto reader = MUST(SegmentReader::open(index.directory(), meta, index.schema()));
        std::vector<std::string> terms;
        auto stream = MUST(reader->inverted_index(kBody))->terms().range().into_stream();
        while (MUST(stream.advance())) terms.emplace_back(stream.key().begin(), stream.key().end());
        return terms;
    };

    const Index shared = Index::create_in_ram(page_schema());
    {
        IndexWriter writer = MUST(shared.writer(kBudget));
        writer.set_merge_policy(std::make_shared<NoMergePolicy>());
        for (int round = 0; round < kRounds; ++round) {
            for (Document& d : round_pages(round)) MUST(writer.add_document(std::move(d)));
            MUST(writer.commit());
        }
    }
    const auto metas = MUST(shared.searchable_segment_metas());
    ASSERT_EQ(metas.size(), static_cast<std::size_t>(kRounds));
    std::vector<bool> seen(kRounds, false);
    for (const segment::SegmentMeta& meta : metas) {
        const std::vector<std::string> terms = body_terms(shared, meta);
        ASSERT_GE(terms.size(), 2u);
        // Terms sort "comum" first, then "r<round>w...".
        const int round = terms[1][1] - '0';
        ASSERT_GE(round, 0);
        ASSERT_LT(round, kRounds);
        SCOPED_TRACE(round);
        EXPECT_FALSE(seen[round]);
        seen[round] = true;

        const Index alone = Index::create_in_ram(page_schema());
        {
            IndexWriter writer = MUST(alone.writer(kBudget));
            for (Document& d : round_pages(round)) MUST(writer.add_document(std::move(d)));
            MUST(writer.commit());
        }
        const auto alone_metas = MUST(alone.searchable_segment_metas());
        ASSERT_EQ(alone_metas.size(), 1u);
        EXPECT_EQ(terms, body_terms(alone, alone_metas[0]));
        EXPECT_EQ(files_of(shared, meta), files_of(alone, alone_metas[0]));
    }
}

}  // namespace
}  // namespace fendra::indexer
