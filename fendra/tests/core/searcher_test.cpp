// Searcher: statistics and counts summed over segments, stored documents, search through a collector on both
// executors, and the executor's ordering and error rules.
#include "fendra/src/core/searcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "fendra/src/collector/top_docs.hpp"
#include "fendra/src/query/all_query.hpp"
#include "fendra/src/query/empty_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// The sums run over nothing here, and a query must still answer with an empty result and a count
// of 0 instead of an error.
TEST(Searcher, WithoutSegmentsEverythingIsZero) {
    TestIndex index = TestIndex::in_memory();
    const Searcher searcher = index.searcher();
    EXPECT_EQ(searcher.num_docs(), 0u);
    EXPECT_EQ(MUST(searcher.total_docs()), 0u);
    EXPECT_EQ(MUST(searcher.doc_freq(Term::from_field_text(kBody, "a"))), 0u);
    const TermQuery q(Term::from_field_text(kBody, "a"), IndexRecordOption::WithFreqs);
    EXPECT_TRUE(MUST(searcher.search(q, TopDocs(10))).empty());
    EXPECT_EQ(MUST(q.count(searcher)), 0u);
}

class TwoSegments : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests below count on these texts. The word "a" is in 2 documents here and 5 in the
        // next segment, and the bodies have 4 and 8 tokens.
        m_index.add_segment({{"a b", "u0"}, {"a", "u1"}, {"c", "u2"}});
        m_index.add_segment({{"a", "v0"}, {"a a", "v1"}, {"a c", "v2"}, {"b", "v3"}, {"a", "v4"}, {"a", "v5"}});
    }
    TestIndex m_index = TestIndex::in_memory();
};

TEST_F(TwoSegments, StatisticsSumOverSegmentsAndCountDeletedDocuments) {
    // The list covers only the first segment, where it deletes document 1. The second segment has
    // no entry and keeps all six of its documents.
    const Searcher searcher = m_index.searcher({std::vector<DocId>{1}});
    EXPECT_EQ(searcher.num_docs(), 8u) << "one of nine deleted";
    EXPECT_EQ(MUST(searcher.total_docs()), 9u);
    EXPECT_EQ(MUST(searcher.doc_freq(Term::from_field_text(kBody, "a"))), 7u) << "2 + 5, the deleted one included";
    EXPECT_EQ(MUST(searcher.doc_freq(Term::from_field_text(kBody, "zzz"))), 0u);
    // 4 + 8 tokens, with the deleted document's single token still counted.
    EXPECT_EQ(MUST(searcher.total_tokens(kBody)), 12u);
    const TermQuery a(Term::from_field_text(kBody, "a"), IndexRecordOption::WithFreqs);
    // Unlike doc_freq, the count leaves out deleted documents: 7 hold the word and one of those is
    // gone.
    EXPECT_EQ(MUST(a.count(searcher)), 6u);
}

TEST_F(TwoSegments, StoredDocumentsComeBackByAddress) {
    const Searcher searcher = m_index.searcher();
    const Document doc = MUST(searcher.doc(DocAddress{1, 3}));
    ASSERT_EQ(doc.len(), 1u) << "only the url is stored";
    EXPECT_EQ(*doc.pairs()[0].second.as_str(), "v3");
}

TEST_F(TwoSegments, SeveralStoredDocumentsComeBackTogetherInTheirOrder) {
    const Searcher searcher = m_index.searcher();
    // The addresses jump between segments, run backwards and repeat {1, 5}. A read that groups
    // them by segment must still put each document back in its own slot and fill both slots of the
    // repeated one.
    const std::vector<DocAddress> addresses = {{1, 5}, {0, 0}, {1, 0}, {0, 2}, {1, 5}};
    const std::vector<Document> docs = MUST(searcher.docs(addresses));
    ASSERT_EQ(docs.size(), addresses.size());
    const char* urls[] = {"v5", "u0", "v0", "u2", "v5"};
    for (std::size_t i = 0; i < docs.size(); ++i) {
        EXPECT_EQ(*docs[i].pairs()[0].second.as_str(), urls[i]) << i;
        EXPECT_EQ(*MUST(searcher.doc(addresses[i])).pairs()[0].second.as_str(), urls[i]) << i;
    }
    EXPECT_TRUE(MUST(searcher.docs({})).empty());
    // One address past its segment's documents fails the whole read with the single read's error.
    const std::vector<DocAddress> bad = {{0, 1}, {0, 3}};
    const auto failed = searcher.docs(bad);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().display(), searcher.doc({0, 3}).error().display());
}

TEST_F(TwoSegments, FirstTextsOfSeveralDocumentsAreTheirDocumentsFirstTexts) {
    const Searcher searcher = m_index.searcher();
    const std::vector<DocAddress> addresses = {{1, 5}, {0, 0}, {1, 0}, {0, 2}, {1, 5}};
    const std::vector<Document> docs = MUST(searcher.docs(addresses));
    const auto texts = MUST(searcher.first_texts(addresses, kUrl));
    ASSERT_EQ(texts.size(), addresses.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(texts[i]) << i;
        // The text comes as bytes with a length, so the string is built from both and does not
        // rely on a terminating zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(texts[i]->data()), texts[i]->len()),
                  *docs[i].get_first(kUrl)->as_str())
            << i;
    }
    // A field the documents do not store gives no text; no address, no texts.
    for (const auto& t : MUST(searcher.first_texts(addresses, kBody))) EXPECT_FALSE(t);
    EXPECT_TRUE(MUST(searcher.first_texts({}, kUrl)).empty());
    const std::vector<DocAddress> bad = {{0, 1}, {0, 3}};
    const auto failed = searcher.first_texts(bad, kUrl);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().display(), searcher.doc({0, 3}).error().display());
}

TEST_F(TwoSegments, SearchRanksAcrossSegmentsAndSkipsDeletedDocuments) {
    const TermQuery a(Term::from_field_text(kBody, "a"), IndexRecordOption::WithFreqs);
    // The deleted document is the only one that holds "a" twice.
    const auto single = MUST(m_index.searcher({std::nullopt, std::vector<DocId>{1}}).search(a, TopDocs(3)));
    ASSERT_EQ(single.size(), 3u);
    for (const ScoredDoc& hit : single) EXPECT_NE(hit.address, (DocAddress{1, 1})) << "deleted";
    // One-token documents holding "a" tie: ranked by address.
    EXPECT_EQ(single[0].address, (DocAddress{0, 1}));
    EXPECT_EQ(single[1].address, (DocAddress{1, 0}));
    EXPECT_EQ(single[2].address, (DocAddress{1, 4}));
    const auto pooled = MUST(m_index.searcher({std::nullopt, std::vector<DocId>{1}}, Executor::thread_pool(3, "t-"))
                                 .search(a, TopDocs(3)));
    // The whole hits are compared, scores included, so segments finishing in another order on the
    // pool must not change anything.
    EXPECT_EQ(pooled, single);
}

TEST_F(TwoSegments, EmptyQueryCountsNothingAndExplainsNothing) {
    const Searcher searcher = m_index.searcher();
    EXPECT_EQ(MUST(EmptyQuery().count(searcher)), 0u);
    const auto e = EmptyQuery().explain(searcher, DocAddress{1, 2});
    ASSERT_FALSE(e);
    // The message gives the document's number within its segment, 2, and leaves out the segment.
    EXPECT_EQ(e.error().display(), "An invalid argument was passed: 'Document #(2) does not match'");
    EXPECT_TRUE(MUST(searcher.search(EmptyQuery(), TopDocs(5))).empty());
}

TEST(Executor, SingleThreadStopsAtTheFirstError) {
    std::vector<int> visited;
    const auto r = Executor::single_thread().map<int>(
        [&](int i) -> FendraResult<int> {
            // Recording without a lock is fine because the tasks run one after another on the
            // calling thread.
            visited.push_back(i);
            if (i == 2) return std::unexpected(FendraError::system_error("segundo"));
            return i * 10;
        },
        std::vector<int>{1, 2, 3});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "System error.'segundo'");
    // The missing 3 shows that the task after the failing one was not started.
    EXPECT_EQ(visited, (std::vector<int>{1, 2}));
}

TEST(Executor, PoolResultsComeBackInArgumentOrderWhateverOrderTheyFinish) {
    // Task i waits until task i + 1 has finished, so they finish in reverse order.
    std::mutex lock;
    std::condition_variable changed;
    // Task 3 waits for the value 4, so this start lets it through first. It sets 3, which frees
    // task 2, and so on down to task 0.
    int finished_from = 4;
    // The pool needs at least four threads here. With three, tasks 0, 1 and 2 could occupy all of
    // them while waiting for task 3, which would have no thread to run on, and the test would
    // hang.
    const auto r = Executor::thread_pool(4, "ordem-").map<int>(
        [&](int i) -> FendraResult<int> {
            std::unique_lock guard(lock);
            // The condition is checked again after each wake-up, since notify_all wakes all the
            // waiting tasks and only one of them may go on.
            changed.wait(guard, [&] { return finished_from == i + 1; });
            // Set while the lock is held, so a waiting task cannot miss the change between
            // checking its condition and going to sleep.
            finished_from = i;
            changed.notify_all();
            return i * 10;
        },
        std::vector<int>{0, 1, 2, 3});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (std::vector<int>{0, 10, 20, 30}));
    // Task 0 wrote last, which confirms that the tasks finished in the reverse of the order in
    // which the results came back.
    EXPECT_EQ(finished_from, 0);

    // Tasks 0 and 2 succeed, yet one failure among the three makes the whole map return that error
    // in place of a list.
    const auto failed = Executor::thread_pool(2, "erro-").map<int>(
        [](int i) -> FendraResult<int> {
            if (i == 1) return std::unexpected(FendraError::system_error("um"));
            return i;
        },
        std::vector<int>{0, 1, 2});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "System error.'um'");
}

}  // namespace
}  // namespace fendra
