// The top-documents collector: its bounded buffer against a brute-force sort (ties, NaN, infinities), the
// per-segment pass over scripted pruning loops (deleted documents, thresholds handed back), the merge with offsets,
// and whole searches against exhaustive scoring.
#include "fendra/src/collector/top_score_collector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>

#include "fendra/src/collector/top_n_buffer.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The result order written out independently of the code under test: (is NaN, -score, doc) ascending.
template <typename Doc>
bool reference_before(float sa, const Doc& da, float sb, const Doc& db) {
    // The pair puts numbers (0) before NaN (1). A NaN's second part is a fixed 0.0f, because a NaN
    // inside the tuple comparison would break the strict ordering a sort needs. Two NaNs therefore
    // tie and the smaller document wins. Negating the score turns ascending order into best first,
    // and 0.0f and -0.0f still compare equal.
    const auto key = [](float s) { return std::isnan(s) ? std::pair{1, 0.0f} : std::pair{0, -s}; };
    return std::tuple{key(sa), da} < std::tuple{key(sb), db};
}

template <typename Doc>
std::vector<std::pair<float, Doc>> brute_top(std::vector<std::pair<float, Doc>> all, std::size_t n) {
    // No two entries share both score and document in these tests, so the order is total and the
    // result does not depend on the input order.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return reference_before(a.first, a.second, b.first, b.second); });
    // The size check matters because resize would otherwise pad a short list with zero entries up
    // to n.
    if (all.size() > n) all.resize(n);
    return all;
}

// Plain vector equality would fail for two matching NaN scores, since NaN differs from itself.
// This treats NaN as equal to NaN and compares other scores exactly, without a tolerance.
template <typename Doc>
bool same_entries(const std::vector<std::pair<float, Doc>>& a, const std::vector<std::pair<float, Doc>>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // When only b holds a NaN the second branch applies, and a number == NaN is false, so the
        // mismatch is still caught.
        const bool same_score = std::isnan(a[i].first) ? std::isnan(b[i].first) : a[i].first == b[i].first;
        if (!same_score || a[i].second != b[i].second) return false;
    }
    return true;
}

using Buffer = TopNBuffer<float, std::uint32_t, ScoreDescending>;

// The buffer is taken by value because into_sorted is called on an rvalue and uses it up. Callers
// that are done with theirs move it in.
std::vector<std::pair<float, std::uint32_t>> sorted_of(Buffer buffer) {
    std::vector<std::pair<float, std::uint32_t>> out;
    for (const auto& e : std::move(buffer).into_sorted()) out.emplace_back(e.key, e.doc);
    return out;
}

TEST(TopNBuffer, KeepsTheBestEntriesOfRandomStreamsWithTiesNaNAndInfinities) {
    std::mt19937 rng(7);
    // The repeated 1.0f makes ties more frequent, and 0.0f with -0.0f forms a tie between
    // different bit patterns that the document number has to settle.
    const float palette[] = {0.0f, -0.0f, 1.0f, 1.0f, 2.5f, -3.0f, kInf, -kInf, kNaN, 7.0f};
    for (int round = 0; round < 300; ++round) {
        // top_n runs from 1 to 9 and count from 0 to 59, so the rounds can include empty streams,
        // streams shorter than top_n and streams long enough for several truncations.
        const std::size_t top_n = 1 + rng() % 9;
        const std::size_t count = rng() % 60;
        std::vector<std::pair<float, std::uint32_t>> all;
        Buffer buffer(top_n);
        // Documents arrive in shuffled order: the buffer's result must not depend on it.
        std::vector<std::uint32_t> docs(count);
        // Filling with 0 to count - 1 before the shuffle gives each document exactly once, which
        // keeps the expected order free of full duplicates.
        for (std::uint32_t i = 0; i < count; ++i) docs[i] = i;
        std::shuffle(docs.begin(), docs.end(), rng);
        for (const std::uint32_t doc : docs) {
            const float score = palette[rng() % std::size(palette)];
            all.emplace_back(score, doc);
            buffer.push(score, doc);
        }
        SCOPED_TRACE("round " + std::to_string(round) + " top_n " + std::to_string(top_n));
        EXPECT_TRUE(same_entries(sorted_of(std::move(buffer)), brute_top(all, top_n)));
    }
}

TEST(TopNBuffer, ThresholdComesOnlyWhenFullAndNeverGoesDown) {
    Buffer buffer(2);
    for (std::uint32_t doc = 0; doc < 4; ++doc) buffer.push(static_cast<float>(doc), doc);
    EXPECT_FALSE(buffer.threshold()) << "four entries fit the capacity of 2 x 2";
    // This fifth push finds all four places taken. The truncation keeps 3 and 2, makes the dropped
    // 1 the threshold, and then 10 is stored beside them, which gives the size of 3 below.
    buffer.push(10.0f, 4);
    ASSERT_TRUE(buffer.threshold());
    EXPECT_EQ(*buffer.threshold(), 1.0f) << "kept 3 and 2, the best dropped one scored 1";
    EXPECT_EQ(buffer.size(), 3u);
    buffer.push(1.0f, 5);  // equal to the threshold: accepted
    EXPECT_EQ(buffer.size(), 4u);
    buffer.push(0.5f, 6);  // strictly below: dropped
    EXPECT_EQ(buffer.size(), 4u);
    float last = *buffer.threshold();
    // Scores cycle through 0 to 4, so some pushes fall below the threshold and others force a
    // truncation. Document 7 scores 2 and finds 10, 3, 2 and 1 stored: keeping 10 and 3 lifts the
    // threshold from 1 to 2.
    for (std::uint32_t doc = 7; doc < 40; ++doc) {
        buffer.push(static_cast<float>(doc % 5), doc);
        EXPECT_GE(*buffer.threshold(), last);
        last = *buffer.threshold();
    }
}

TEST(TopNBuffer, ATruncationThroughEqualScoresKeepsTheSmallerDocuments) {
    Buffer buffer(3);
    // Six entries fill the 2 x 3 places, so document 6 forces a cut among equal scores: 1, 2 and 4
    // stay and the threshold becomes 5. Document 6 ties with it and is let in, then loses to the
    // smaller numbers in the final sort.
    for (std::uint32_t doc : {9u, 4u, 7u, 1u, 8u, 2u, 6u}) buffer.push(5.0f, doc);
    const auto sorted = sorted_of(std::move(buffer));
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].second, 1u);
    EXPECT_EQ(sorted[1].second, 2u);
    EXPECT_EQ(sorted[2].second, 4u);
}

TEST(TopNBuffer, MinusInfinityPassesOnlyWithoutTheLowestFiniteThreshold) {
    Buffer open(3);
    open.push(-kInf, 0);
    EXPECT_EQ(open.size(), 1u);
    Buffer floored(3);
    // Minus infinity is strictly below the lowest finite float, so this threshold shuts it out
    // while admitting any finite score. The segment pass starts its loop from the same value.
    floored.set_threshold(std::numeric_limits<float>::lowest());
    floored.push(-kInf, 0);
    floored.push(std::numeric_limits<float>::lowest(), 1);
    EXPECT_EQ(floored.size(), 1u) << "the lowest finite score ties the threshold and stays";
}

// A segment of `n` one-word documents, and a pruning loop that reports scripted scores the way Weight does: only
// scores strictly above the current threshold.
struct Scripted {
    std::vector<std::pair<DocId, Score>> hits;
    // Mutable because the closure made by the const run() writes here.
    mutable std::vector<Score> thresholds;  // every threshold the collector handed back
    bool report_everything = false;         // a loop that ignores the threshold (NaN scores reach the callback)

    // The closure holds a pointer to this object, so the Scripted must outlive the run. It is
    // written back to as the loop goes, which lets a test inspect the thresholds afterwards.
    TopScoreCollector::PruningRun run() const {
        return [this](Score threshold, const PruningCallback& admit) -> FendraResult<void> {
            // assign clears what an earlier run left. Index 0 is then the starting threshold, and
            // index k the one handed back after the k-th reported hit.
            thresholds.assign(1, threshold);
            for (const auto& [doc, score] : hits) {
                // A NaN score fails this comparison against any threshold, so it gets through only
                // with report_everything set.
                if (report_everything || score > threshold) {
                    // The returned value replaces the loop's own threshold, so it decides which of
                    // the later hits are reported at all.
                    threshold = admit(doc, score);
                    thresholds.push_back(threshold);
                }
            }
            return {};
        };
    }
};

// Both segments hold the same 40 documents, because scores come from the scripts and the text
// plays no part. Scripted document numbers have to stay below 40.
class SegmentPass : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<TestDoc> docs(40, TestDoc{"a", "u"});
        m_index.add_segment(docs);
        m_index.add_segment(docs);
    }
    // Opens both segments but gives deletions only to the one asked for, so ord must be 0 or 1.
    // Without the second argument nothing is deleted.
    std::shared_ptr<SegmentReader> reader(std::uint32_t ord, std::optional<std::vector<DocId>> deleted = {}) {
        std::vector<std::optional<std::vector<DocId>>> all(2);
        all[ord] = std::move(deleted);
        return m_index.readers(all)[ord];
    }
    TestIndex m_index = TestIndex::in_memory();
};

TEST_F(SegmentPass, AgreesWithABruteForceSortForEveryLimitAndOffset) {
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        Scripted segments[2];
        std::vector<std::pair<float, DocAddress>> all;
        const std::vector<DocId> deleted = {3, 5, 17};
        for (std::uint32_t ord = 0; ord < 2; ++ord) {
            for (DocId doc = 0; doc < 40; ++doc) {
                if (rng() % 3 == 0) continue;
                // Only six values occur, 0 to 2.5 in steps of a half, so ties within and across
                // segments are common and the address order is put to the test.
                const Score score = static_cast<Score>(rng() % 6) / 2.0f;
                segments[ord].hits.emplace_back(doc, score);
                // Deleted documents stay in the script but not in the expected list, so the
                // collector itself has to filter them out.
                const bool is_deleted = ord == 1 && std::ranges::find(deleted, doc) != deleted.end();
                if (score > std::numeric_limits<float>::lowest() && !is_deleted) all.emplace_back(score, DocAddress{ord, doc});
            }
        }
        const std::size_t limit = 1 + rng() % 12;
        const std::size_t offset = rng() % 8;
        // The segment pass cannot know how the other segment scores, so each list needs its best
        // limit + offset entries: the skipped ones may all come from a single segment.
        const TopScoreCollector collector = TopScoreCollector(limit).and_offset(offset);
        std::vector<TopScoreCollector::Fruit> fruits;
        fruits.push_back(MUST(collector.collect_segment_with(0, *reader(0), segments[0].run())));
        fruits.push_back(MUST(collector.collect_segment_with(1, *reader(1, deleted), segments[1].run())));
        std::vector<std::pair<float, DocAddress>> got;
        for (const ScoredDoc& hit : MUST(collector.merge_segment_results(std::move(fruits))))
            got.emplace_back(hit.score, hit.address);
        auto expected = brute_top(all, limit + offset);
        // The offset is clamped to the list's size. With offset 7 and 5 entries all five go, where
        // an unclamped erase would run past the end.
        expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(std::min(offset, expected.size())));
        SCOPED_TRACE("round " + std::to_string(round) + " limit " + std::to_string(limit) + " offset " +
                     std::to_string(offset));
        EXPECT_TRUE(same_entries(got, expected));
    }
}

TEST_F(SegmentPass, TheLoopKeepsTheLowestThresholdUntilTheBufferFirstFills) {
    Scripted s;
    for (DocId doc = 0; doc < 5; ++doc) s.hits.emplace_back(doc, 1.0f + static_cast<float>(doc));
    const TopScoreCollector collector(3);  // capacity 6: five documents never truncate
    const auto fruit = MUST(collector.collect_segment_with(0, *reader(0), s.run()));
    for (const Score t : s.thresholds) EXPECT_EQ(t, std::numeric_limits<float>::lowest());
    ASSERT_EQ(fruit.size(), 3u);
    EXPECT_EQ(fruit[0], (ScoredDoc{5.0f, {0, 4}}));
    EXPECT_EQ(fruit[2], (ScoredDoc{3.0f, {0, 2}}));
    // The second run replays the first five hits, and 9 takes the sixth and last place. The loop
    // still holds the lowest threshold then, so it reports even the 0.5 that follows.
    s.hits.emplace_back(5, 9.0f);
    s.hits.emplace_back(6, 0.5f);  // the seventh push finds the 6 places full: the first truncation
    (void)MUST(collector.collect_segment_with(0, *reader(0), s.run()));
    EXPECT_EQ(s.thresholds.back(), 3.0f) << "keeping 9, 5 and 4, the best one dropped scored 3";
}

TEST_F(SegmentPass, ADeletedDocumentNeverEntersAndGetsTheLastThresholdBack) {
    Scripted s;
    // The deleted document has by far the best score, so admitting it would change the result at
    // once. Document 4 scores 0.5, below the threshold of 1, and is not reported.
    s.hits = {{0, 1.0f}, {1, 2.0f}, {2, 3.0f}, {3, 100.0f}, {4, 0.5f}};
    const TopScoreCollector collector(1);
    const auto fruit = MUST(collector.collect_segment_with(0, *reader(0, std::vector<DocId>{3}), s.run()));
    ASSERT_EQ(fruit.size(), 1u);
    EXPECT_EQ(fruit[0], (ScoredDoc{3.0f, {0, 2}}));
    // Thresholds: start, then after docs 0, 1 (lowest: capacity 2), 2 (truncation: 1), 3 (deleted: unchanged).
    ASSERT_GE(s.thresholds.size(), 5u);
    EXPECT_EQ(s.thresholds[3], 1.0f);
    EXPECT_EQ(s.thresholds[4], 1.0f);
}

// Fault mend: when every entry a truncation drops is NaN the buffer's threshold is NaN, and a loop given NaN
// reports nothing more ("score > NaN" never holds); the documents after it must still be collected.
TEST_F(SegmentPass, NaNScoresNeverStopTheLoopNorOutrankNumbers) {
    Scripted s;
    s.report_everything = true;
    // With limit 1 there are two places, so the third NaN forces a truncation in which both the
    // kept and the dropped entry are NaN.
    s.hits = {{0, kNaN}, {1, kNaN}, {2, kNaN}, {3, 1.0f}, {4, 2.0f}};
    const TopScoreCollector collector(1);
    const auto fruit = MUST(collector.collect_segment_with(0, *reader(0), s.run()));
    // The script ignores thresholds here, so a NaN handed back would not cut this loop short. This
    // check is what would reveal it.
    for (const Score t : s.thresholds) EXPECT_FALSE(std::isnan(t));
    ASSERT_EQ(fruit.size(), 1u);
    EXPECT_EQ(fruit[0], (ScoredDoc{2.0f, {0, 4}}));
    // The first list is deliberately out of result order, with NaN ahead of 1.0. The merge still
    // has to put the number first and then order the two NaNs by address.
    std::vector<TopScoreCollector::Fruit> fruits = {{{kNaN, {0, 0}}, {1.0f, {0, 7}}}, {{kNaN, {1, 0}}}};
    const auto merged = MUST(TopScoreCollector(3).merge_segment_results(std::move(fruits)));
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].address, (DocAddress{0, 7}));
    EXPECT_EQ(merged[1].address, (DocAddress{0, 0}));
    EXPECT_EQ(merged[2].address, (DocAddress{1, 0}));
}

TEST(TopScoreCollectorMerge, EmptyListsOffsetsAndSegmentTies) {
    struct Case {
        const char* name;
        std::size_t limit, offset;
        std::vector<TopScoreCollector::Fruit> fruits;
        std::vector<DocAddress> expected;
    };
    // In "offset skips the best" the merged order is 3.0 at {0, 1}, 2.0 at {1, 1}, 1.0 at {0, 2}.
    // Skipping one leaves the last two, which the limit of 2 just admits. An offset at or past the
    // end gives an empty list and no error.
    const std::vector<Case> cases = {
        {"only empty lists", 3, 0, {{}, {}}, {}},
        {"equal scores: earlier segment first", 3, 0, {{{1.0f, {0, 9}}}, {{1.0f, {1, 0}}}, {{2.0f, {2, 5}}}},
         {{2, 5}, {0, 9}, {1, 0}}},
        {"offset skips the best", 2, 1, {{{3.0f, {0, 1}}, {1.0f, {0, 2}}}, {{2.0f, {1, 1}}}}, {{1, 1}, {0, 2}}},
        {"offset at the number of entries", 5, 3, {{{3.0f, {0, 1}}, {1.0f, {0, 2}}}, {{2.0f, {1, 1}}}}, {}},
        {"offset beyond", 5, 10, {{{3.0f, {0, 1}}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DocAddress> got;
        for (const ScoredDoc& hit : MUST(TopScoreCollector(c.limit).and_offset(c.offset).merge_segment_results(c.fruits)))
            got.push_back(hit.address);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(TopScoreCollectorDeathTest, ALimitOfZeroStops) {
    // The constructor alone must end the process, before any search. The pattern is a regular
    // expression, hence the escaped full stop.
    EXPECT_DEATH((void)TopScoreCollector(0), "Limit must be strictly greater than 0\\.");
}

// A whole search over segments with deleted documents equals the exhaustive scoring of the same weight, on one
// thread and on the pool.
TEST(TopScoreCollectorSearch, EqualsExhaustiveScoringOfTheWeight) {
    std::mt19937 rng(3);
    TestIndex index = TestIndex::in_memory();
    for (int s = 0; s < 3; ++s) index.add_segment(random_docs(rng, 300, 20, 12));
    const std::vector<std::optional<std::vector<DocId>>> deleted = {std::nullopt, std::vector<DocId>{0, 1, 2, 50, 299},
                                                                    std::nullopt};
    for (const bool pool : {false, true}) {
        const Searcher searcher = index.searcher(deleted, pool ? Executor::thread_pool(2, "coleta-") : Executor::single_thread());
        for (const char* word : {"w0", "w3", "w11"}) {
            const TermQuery query(Term::from_field_text(kBody, word), IndexRecordOption::WithFreqs);
            // The weight is built from the same searcher as the search below, so both sides score
            // with the same collection statistics.
            const auto weight = MUST(query.weight(ScoringContext::enabled(searcher)));
            std::vector<std::pair<float, DocAddress>> all;
            for (std::uint32_t ord = 0; ord < 3; ++ord) {
                const SegmentReader& r = searcher.segment_reader(ord);
                MUST(weight->for_each(r, [&](DocId d, Score sc) {
                    // Deleted documents are filtered here by hand, so the expected list does not
                    // lean on the collector's own filtering.
                    if (!r.is_deleted(d)) all.emplace_back(sc, DocAddress{ord, d});
                }));
            }
            for (const auto& [limit, offset] : {std::pair<std::size_t, std::size_t>{1, 0}, {10, 0}, {10, 5}, {500, 0}}) {
                SCOPED_TRACE(std::string(word) + " limit " + std::to_string(limit) + " offset " + std::to_string(offset));
                std::vector<std::pair<float, DocAddress>> got;
                for (const ScoredDoc& hit : MUST(searcher.search(query, TopScoreCollector(limit).and_offset(offset))))
                    got.emplace_back(hit.score, hit.address);
                auto expected = brute_top(all, limit + offset);
                expected.erase(expected.begin(),
                               expected.begin() + static_cast<std::ptrdiff_t>(std::min(offset, expected.size())));
                // Scores are compared exactly, so the search must reproduce the exhaustive scores
                // themselves and not just their ranking.
                EXPECT_TRUE(same_entries(got, expected));
            }
        }
    }
}

}  // namespace
}  // namespace fendra
