// Merging inside the index writer: the policy's merges on the merge threads while documents arrive, explicit
// merges (after a delete-all too), deletes merged away, searches that find the same documents and scores after a
// full merge, a merge that fails on a damaged input, and a bounded multi-thread run against a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <shared_mutex>
#include <thread>

#include "fendra/src/collector/top_docs.hpp"
#include "fendra/src/core/executor.hpp"
#include "fendra/src/core/searcher.hpp"
#include "fendra/src/indexer/merge_policy.hpp"
#include "fendra/src/log/log.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/indexer/store_damage.hpp"
#include "fendra/tests/indexer/writer_test_support.hpp"
#include "tests/comum/longo.hpp"

namespace fendra::indexer {
namespace {

using namespace fendra::indexer::testing;

// Log lines of the updater and the merger, with the name of the thread that wrote each.
class LogCapture {
public:
    LogCapture() {
        log::set_sink(
            [this](log::Level, std::string_view target, std::string_view message) {
                char name[32] = {};
                pthread_getname_np(pthread_self(), name, sizeof name);
                const std::lock_guard guard(m_lock);
                m_lines.push_back({std::string(target), std::string(message), name});
            },
            log::Level::Debug);
    }
    ~LogCapture() { log::set_sink({}); }

    struct Line {
        std::string target, message, thread;
    };
    std::vector<Line> starting_with(std::string_view prefix) const {
        const std::lock_guard guard(m_lock);
        std::vector<Line> out;
        for (const Line& l : m_lines)
            if (l.message.starts_with(prefix)) out.push_back(l);
        return out;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Line> m_lines;
};

std::vector<segment::SegmentMeta> segments_of(const Index& index) { return MUST(index.searchable_segment_metas()); }

// Pages with a body of words drawn with a skew, so that term queries hit from a few to most documents.
std::string body_of(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::string body;
    const int n = 2 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) body += (k ? " w" : "w") + std::to_string(static_cast<int>(300 * u(rng) * u(rng)));
    return body;
}

TEST(MergingWriter, ManySmallCommitsEndWithTheLogPolicysSegmentCount) {
    // Documents in commits of 500, merged by the default policy as they arrive: 40,000 here (about 10 s under
    // ASan), 200,000 with FENDRA_MERGE_SOAK set. The ordinary run keeps the 40,000: below them the policy's merges
    // leave one segment per 4,000 documents, one more than the bound below allows, and only at 40,000 do the
    // merged segments merge once more.
    const std::uint64_t kDocs = std::getenv("FENDRA_MERGE_SOAK") ? 200'000 : 40'000;
    constexpr std::uint64_t kCommitEvery = 500;
    LogCapture logs;
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer_with_num_threads(1, kBudget));
    std::mt19937 rng(5);
    for (std::uint64_t id = 0; id < kDocs; ++id) {
        MUST(writer.add_document(page(id, body_of(rng))));
        if ((id + 1) % kCommitEvery == 0) MUST(writer.commit());
    }
    MUST(writer.wait_merging_threads());
    const auto metas = segments_of(index);
    RecordProperty("segments", static_cast<int>(metas.size()));
    // Nothing the policy would still merge, so at most 7 segments per level of 0.75 (log2) between the smallest
    // level (10,000 documents and below) and the whole index.
    EXPECT_TRUE(LogMergePolicy().compute_merge_candidates(metas).empty());
    const double levels = std::ceil((std::log2(static_cast<double>(kDocs)) - std::log2(10000.0)) / 0.75) + 1;
    EXPECT_LE(metas.size(), static_cast<std::size_t>(7 * levels));
    EXPECT_LT(metas.size(), kDocs / kCommitEvery / 8) << "merges happened";
    std::uint64_t total = 0;
    for (const auto& m : metas) total += m.num_docs();
    EXPECT_EQ(total, kDocs);
    EXPECT_EQ(committed_ids(index), range_ids(0, kDocs));

    const auto started = logs.starting_with("Starting merge  - [");
    const auto ended = logs.starting_with("End merge Some(");
    EXPECT_GT(started.size(), 0u);
    EXPECT_EQ(started.size(), ended.size());
    for (const auto& line : started) EXPECT_EQ(line.target, "fendra::indexer::segment_updater");
    // The merger's stages run on the merge threads.
    const auto stages = logs.starting_with("write-postings");
    ASSERT_FALSE(stages.empty());
    for (const auto& line : stages) EXPECT_TRUE(line.thread.starts_with("merge_thread_")) << line.thread;
}

// Every hit of every query as (stored id -> score).
std::map<std::uint64_t, Score> hits(const Searcher& searcher, const Query& query) {
    const auto top = MUST(searcher.search(query, TopDocs(searcher.num_docs() + 1)));
    std::map<std::uint64_t, Score> out;
    for (const ScoredDoc& hit : top) {
        const Document doc = MUST(searcher.doc(hit.address));
        out[std::get<std::uint64_t>(doc.get_first(kId)->value)] = hit.score;
    }
    return out;
}

Searcher searcher_of(const Index& index) {
    std::vector<std::shared_ptr<SegmentReader>> readers;
    SearcherGeneration generation;
    for (const auto& meta : segments_of(index)) {
        readers.push_back(MUST(SegmentReader::open(index.directory(), meta, index.schema())));
        generation.segments.emplace(meta.id(), meta.delete_opstamp());
    }
    return MUST(Searcher::create(index.schema(), index.shared_directory(),
                                 std::make_shared<const Executor>(Executor::single_thread()), std::move(readers),
                                 std::make_shared<const SearcherGeneration>(std::move(generation)), 10));
}

TEST(MergingWriter, AFullMergeKeepsEveryQuerysDocumentsAndScores) {
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer_with_num_threads(1, kBudget));
    writer.set_merge_policy(std::make_shared<NoMergePolicy>());
    std::mt19937 rng(9);
    for (std::uint64_t id = 0; id < 6000; ++id) {
        MUST(writer.add_document(page(id, body_of(rng))));
        if ((id + 1) % 700 == 0) MUST(writer.commit());
    }
    MUST(writer.commit());
    ASSERT_GT(segments_of(index).size(), 5u);

    // 120 queries in the ordinary run, 500 in the long one (QEL_TESTES_LONGOS=1).
    std::vector<std::unique_ptr<Query>> queries;
    const int num_queries = qel::testes::rodadas(120, 500);
    for (int q = 0; q < num_queries; ++q) {
        const std::string word = "w" + std::to_string(rng() % 320);
        queries.push_back(std::make_unique<TermQuery>(Term::from_field_text(kBody, word), IndexRecordOption::WithFreqs));
    }
    std::vector<std::map<std::uint64_t, Score>> before;
    {
        const Searcher searcher = searcher_of(index);
        for (const auto& q : queries) before.push_back(hits(searcher, *q));
    }
    const auto merged = MUST(writer.merge(MUST(index.searchable_segment_ids())).wait());
    ASSERT_TRUE(merged.has_value());
    ASSERT_EQ(segments_of(index).size(), 1u);
    const Searcher searcher = searcher_of(index);
    std::size_t nonempty = 0;
    for (std::size_t q = 0; q < queries.size(); ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(hits(searcher, *queries[q]), before[q]);
        nonempty += !before[q].empty();
    }
    EXPECT_GT(nonempty, queries.size() * 4 / 5);
}

TEST(MergingWriter, MergingAwayDeletesAndAfterADeleteAll) {
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer_with_num_threads(1, kBudget));
    writer.set_merge_policy(std::make_shared<NoMergePolicy>());
    for (std::uint64_t id = 0; id < 30; ++id) {
        MUST(writer.add_document(page(id)));
        if (id % 10 == 9) MUST(writer.commit());
    }
    for (std::uint64_t id = 0; id < 30; id += 3) writer.delete_term(url_term(id));
    MUST(writer.commit());
    const auto merged = MUST(writer.merge(MUST(index.searchable_segment_ids())).wait());
    ASSERT_TRUE(merged.has_value());
    const auto metas = segments_of(index);
    ASSERT_EQ(metas.size(), 1u);
    EXPECT_EQ(metas[0].max_doc(), 20u);
    EXPECT_EQ(metas[0].max_doc(), metas[0].num_docs()) << "the deletes were merged away";
    std::vector<std::uint64_t> kept;
    for (std::uint64_t id = 0; id < 30; ++id)
        if (id % 3 != 0) kept.push_back(id);
    EXPECT_EQ(committed_ids(index), kept);

    // Emptied, refilled, then merged by name as the local index does after a delete-all.
    writer.delete_all_documents();
    MUST(writer.commit());
    EXPECT_TRUE(segments_of(index).empty());
    for (std::uint64_t id = 100; id < 110; ++id) {
        MUST(writer.add_document(page(id)));
        MUST(writer.commit());
    }
    ASSERT_EQ(segments_of(index).size(), 10u);
    const auto refilled = MUST(writer.merge(MUST(index.searchable_segment_ids())).wait());
    ASSERT_TRUE(refilled.has_value());
    EXPECT_EQ(refilled->max_doc(), 10u);
    EXPECT_EQ(segments_of(index).size(), 1u);
    EXPECT_EQ(committed_ids(index), range_ids(100, 110));

    // A commit drops segments left without a live document, so an index whose pages are all deleted has nothing
    // to name: the merge says so instead of stopping the process.
    for (std::uint64_t id = 100; id < 110; ++id) writer.delete_term(url_term(id));
    MUST(writer.commit());
    EXPECT_TRUE(segments_of(index).empty());
    const auto nothing = writer.merge(MUST(index.searchable_segment_ids())).wait();
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().kind(), FendraError::Kind::InvalidArgument);
}

TEST(MergingWriter, MergeStartErrors) {
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer_with_num_threads(1, kBudget));
    writer.set_merge_policy(std::make_shared<NoMergePolicy>());
    MUST(writer.add_document(page(1)));
    MUST(writer.commit());
    const auto committed = MUST(index.searchable_segment_ids());
    const auto unknown = writer.merge({segment::SegmentId::generate_random()}).wait();
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind(), FendraError::Kind::InvalidArgument);
    // The failed start released the committed segment: it merges now.
    std::vector<segment::SegmentId> ids = committed;
    const auto alone = MUST(writer.merge(ids).wait());
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(committed_ids(index), range_ids(1, 2));
}

TEST(MergingWriter, ADamagedInputCancelsTheMergeAndTheIndexStaysUsable) {
    LogCapture logs;
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer_with_num_threads(1, kBudget));
    writer.set_merge_policy(std::make_shared<NoMergePolicy>());
    for (std::uint64_t id = 0; id < 4; ++id) {
        MUST(writer.add_document(page(id)));
        if (id % 2 == 1) MUST(writer.commit());
    }
    const auto metas = segments_of(index);
    ASSERT_EQ(metas.size(), 2u);
    damage_store_skip_index(index.directory(), metas[1], index.schema());
    const auto ids = MUST(index.searchable_segment_ids());
    const auto merged = writer.merge(ids).wait();
    ASSERT_FALSE(merged.has_value());
    EXPECT_EQ(logs.starting_with("Merge of [").size(), 1u);
    EXPECT_NE(logs.starting_with("Merge of [").front().message.find("was cancelled: "), std::string::npos);
    // Both inputs are still published, and the segments are free again: the writer goes on.
    EXPECT_EQ(MUST(index.searchable_segment_ids()), ids);
    for (std::uint64_t id = 4; id < 6; ++id) MUST(writer.add_document(page(id)));
    MUST(writer.commit());
    EXPECT_EQ(segments_of(index).size(), 3u);
    const auto again = writer.merge({ids[0], MUST(index.searchable_segment_ids()).back()}).wait();
    ASSERT_TRUE(again.has_value()) << again.error().display();
}

// Adds, deletes, commits and merges from several threads; each thread keeps the model of its own pages. 200
// operations a thread in the ordinary run (some eight commits and a dozen merges each), 600 in the long one
// (QEL_TESTES_LONGOS=1).
TEST(MergingWriter, ConcurrentWritersAgainstAModel) {
    constexpr int kThreads = 4;
    const int kOpsPerThread = qel::testes::rodadas(200, 600);
    const Index index = Index::create_in_ram(page_schema());
    IndexWriter writer = MUST(index.writer_with_num_threads(2, 2 * kBudget));
    LogMergePolicy eager;
    eager.set_min_num_segments(3);
    writer.set_merge_policy(std::make_shared<LogMergePolicy>(eager));
    std::shared_mutex exclusive;  // commits and explicit merges need the writer to themselves
    std::vector<std::set<std::uint64_t>> models(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(100 + t);
            std::set<std::uint64_t>& model = models[t];
            std::uint64_t next = static_cast<std::uint64_t>(t) * 1'000'000;
            for (int op = 0; op < kOpsPerThread; ++op) {
                const unsigned r = rng() % 100;
                if (r < 70) {
                    const std::shared_lock guard(exclusive);
                    MUST(writer.add_document(page(next)));
                    model.insert(next++);
                } else if (r < 90 && !model.empty()) {
                    auto it = model.begin();
                    std::advance(it, rng() % model.size());
                    const std::shared_lock guard(exclusive);
                    writer.delete_term(url_term(*it));
                    model.erase(it);
                } else if (r < 94) {
                    const std::unique_lock guard(exclusive);
                    MUST(writer.commit());
                } else {
                    const std::unique_lock guard(exclusive);
                    const auto ids = MUST(index.searchable_segment_ids());
                    // Segments already in a policy merge refuse: that is fine, the model does not change.
                    if (!ids.empty()) (void)writer.merge(ids);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    MUST(writer.commit());
    MUST(writer.wait_merging_threads());
    std::vector<std::uint64_t> expected;
    for (const auto& m : models) expected.insert(expected.end(), m.begin(), m.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(committed_ids(index), expected);
}

}  // namespace
}  // namespace fendra::indexer
