// ExclusionScorer and RequiredWithOptionalScorer over fixed lists: where they stand after construction, how they
// move, and how little they move the excluded and optional sides.
#include <gtest/gtest.h>

#include "fendra/src/query/exclusion.hpp"
#include "fendra/src/query/required_optional.hpp"
#include "fendra/tests/query/vec_scorer.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

TEST(ExclusionScorer, SkipsExcludedDocumentsFromConstructionOn) {
    struct Case {
        const char* name;
        std::vector<DocId> source;
        std::vector<DocId> excluded;
        std::vector<DocId> expected;
    };
    // The excluded lists begin before, end after or miss the source's documents. In the leading
    // run, 1 to 5 are all excluded, so construction itself must move on to 9.
    const Case cases[] = {
        {"alternate", {1, 2, 3, 4}, {2, 4}, {1, 3}},
        {"first excluded", {2, 3}, {2}, {3}},
        {"leading run excluded", {1, 2, 3, 4, 5, 9}, {0, 1, 2, 3, 4, 5, 6}, {9}},
        {"all excluded", {1, 2}, {1, 2, 3}, {}},
        {"nothing excluded", {1, 7}, {}, {1, 7}},
        {"excluded beyond source", {1, 7}, {8, 9}, {1, 7}},
        {"empty source", {}, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the source gets a score of 2.0, so a score taken from the excluded side or summed
        // with it would show up below.
        ExclusionScorer s(vec(c.source, 2.0f), vec(c.excluded));
        const auto got = drain(s);
        std::vector<DocId> docs;
        for (const auto& [d, score] : got) {
            docs.push_back(d);
            EXPECT_EQ(score, 2.0f);  // the source's score
        }
        EXPECT_EQ(docs, c.expected);
    }
}

TEST(ExclusionScorer, SeekOntoAnExcludedDocumentMovesPastIt) {
    ExclusionScorer s(vec({1, 2, 3}), vec({2}));
    ASSERT_EQ(s.doc(), 1u);
    EXPECT_EQ(s.seek(2), 3u);
    EXPECT_EQ(s.advance(), kTerminated);
    // Both 2 and 3 are excluded, so one seek must pass over two documents in a row and land on 8,
    // beyond the end of the excluded list.
    ExclusionScorer t(vec({1, 2, 3, 8}), vec({2, 3}));
    EXPECT_EQ(t.seek(2), 8u);
}

TEST(ExclusionScorer, ProbesTheExcludedSideOnlyBySeeks) {
    auto moves = std::make_shared<Moves>();
    ExclusionScorer s(vec({1, 5, 9, 13}), vec({5, 6, 7, 8, 9, 10, 11, 12}, 1.0f, moves));
    EXPECT_EQ(drain_docs(s), (std::vector<DocId>{1, 13}));
    EXPECT_EQ(moves->advances, 0);
    // Document 1 is below the excluded side's first document: no seek for it.
    EXPECT_EQ(moves->seeks, 3);
}

TEST(ExclusionScorer, CountsThroughItsOwnAdvance) {
    ExclusionScorer s(vec({0, 1, 2, 3, 4, 5}), vec({1, 4}));
    EXPECT_EQ(s.count_including_deleted(), 4u);
    // Counting uses up the scorer, so the count with deletes needs a fresh one.
    ExclusionScorer t(vec({0, 1, 2, 3, 4, 5}), vec({1, 4}));
    BitSet bits = BitSet::with_max_value_and_full(6);
    bits.remove(0);
    // Document 1 is both deleted and excluded and must be left out only once: six documents less
    // 0, 1 and 4 leave three.
    bits.remove(1);
    EXPECT_EQ(t.count(AliveBitSet::from_bitset(bits)), 3u);  // 2, 3, 5
}

TEST(RequiredWithOptional, SumAddsTheOptionalScoreWhereItMatchesAndCachesIt) {
    auto moves = std::make_shared<Moves>();
    RequiredWithOptionalScorer<ScoreMode::SumScore> s(vec({1, 5}, 1.0f), vec({5}, 0.5f, moves));
    ASSERT_EQ(s.doc(), 1u);
    EXPECT_EQ(s.score(), 1.0f);
    EXPECT_EQ(moves->seeks, 0);  // the optional side stood on 5, beyond 1
    EXPECT_EQ(s.advance(), 5u);
    EXPECT_EQ(s.score(), 1.5f);
    // The repeated call must come from the cache: it gives 1.0 + 0.5 again, and the seek count
    // below stays at one.
    EXPECT_EQ(s.score(), 1.5f);
    EXPECT_EQ(moves->seeks, 1);
    EXPECT_EQ(moves->advances, 0);
    EXPECT_EQ(s.advance(), kTerminated);
}

TEST(RequiredWithOptional, OptionalMovesOnlyWhenAScoreIsAsked) {
    auto moves = std::make_shared<Moves>();
    RequiredWithOptionalScorer<ScoreMode::SumScore> s(vec({1, 3, 5, 7}, 1.0f), vec({0, 3, 7}, 2.0f, moves));
    EXPECT_EQ(s.score(), 1.0f);  // optional sought from 0 to 1, lands on 3
    // Moving the required side passes 3, where both lists match, without touching the optional
    // side, which stays on 3 until the next score.
    EXPECT_EQ(s.seek(6), 7u);
    EXPECT_EQ(moves->seeks, 1);
    EXPECT_EQ(s.score(), 3.0f);
    EXPECT_EQ(moves->seeks, 2);
    // The hint is the length of the required list, since optional matches neither add nor remove
    // documents.
    EXPECT_EQ(s.size_hint(), 4u);
}

TEST(RequiredWithOptional, UnitScoresOneEverywhere) {
    RequiredWithOptionalScorer<ScoreMode::UnitScore> s(vec({1, 5}, 3.0f), vec({5}, 0.5f));
    for (const auto& [d, score] : drain(s)) EXPECT_EQ(score, 1.0f) << d;
    // The optional side holds only 5, yet all three required documents count.
    RequiredWithOptionalScorer<ScoreMode::UnitScore> t(vec({1, 5, 6}, 3.0f), vec({5}, 0.5f));
    EXPECT_EQ(t.count_including_deleted(), 3u);
}

}  // namespace
}  // namespace fendra
