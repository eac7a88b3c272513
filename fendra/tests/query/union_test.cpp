// BufferedUnionScorer: the window rules (refills, seeks inside and beyond the window, counting by population
// count), both score modes, and random unions checked against a set model; the term-scorer kind against the general
// kind on a real index.
#include "fendra/src/query/union.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/query/search_test_support.hpp"
#include "fendra/tests/query/vec_scorer.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

using GeneralSum = BufferedUnionScorer<std::unique_ptr<Scorer>, ScoreMode::SumScore>;
using GeneralUnit = BufferedUnionScorer<std::unique_ptr<Scorer>, ScoreMode::UnitScore>;

template <typename... S>
std::vector<std::unique_ptr<Scorer>> children(S&&... s) {
    std::vector<std::unique_ptr<Scorer>> out;
    (out.push_back(std::forward<S>(s)), ...);
    return out;
}

TEST(BufferedUnion, ChildrenAllExhaustedAtBuildGiveTerminatedAndCountZero) {
    auto u = GeneralSum::build(children(vec({}), vec({})));
    EXPECT_EQ(u.doc(), kTerminated);
    EXPECT_EQ(u.num_children(), 0u);
    EXPECT_EQ(u.count_including_deleted(), 0u);
    auto none = GeneralUnit::build({});
    EXPECT_EQ(none.doc(), kTerminated);
    EXPECT_EQ(none.size_hint(), 0u);
}

TEST(BufferedUnion, RefillStartsAtTheLowestChildBeyondTheWindow) {
    auto u = GeneralUnit::build(children(vec({1, 5000}, 3.0f), vec({2}, 7.0f)));
    EXPECT_EQ(u.doc(), 1u);
    EXPECT_EQ(u.score(), 1.0f);
    EXPECT_EQ(u.advance(), 2u);
    EXPECT_EQ(u.score(), 1.0f);
    EXPECT_EQ(u.advance(), 5000u);  // second window, from 5000
    EXPECT_EQ(u.score(), 1.0f);
    EXPECT_EQ(u.advance(), kTerminated);
    EXPECT_EQ(u.advance(), kTerminated);
}

TEST(BufferedUnion, SumScoreAddsEveryChildAndStartsEachDocumentFromZero) {
    auto u = GeneralSum::build(children(vec({3, 9}, 1.0f), vec({3}, 2.0f), vec({3, 9}, 4.0f)));
    EXPECT_EQ(u.doc(), 3u);
    EXPECT_EQ(u.score(), 7.0f);
    EXPECT_EQ(u.advance(), 9u);
    EXPECT_EQ(u.score(), 5.0f);  // not 12: the accumulator of 3 was reset, 9's has its own sum
    EXPECT_EQ(u.advance(), kTerminated);
}

TEST(BufferedUnion, SeekInsideTheWindowLeavesTheChildrenAlone) {
    auto moves = std::make_shared<Moves>();
    auto u = GeneralSum::build(children(vec({0, 100, 200, 4000, 4096, 9000}, 1.0f, moves), vec({150}, 2.0f)));
    ASSERT_EQ(u.doc(), 0u);
    const Moves before = *moves;
    EXPECT_EQ(u.seek(150), 150u);
    EXPECT_EQ(u.score(), 2.0f);
    EXPECT_EQ(u.seek(3999), 4000u);
    EXPECT_EQ(u.score(), 1.0f);
    EXPECT_EQ(moves->seeks, before.seeks);
    EXPECT_EQ(moves->advances, before.advances);
    // Leaving the window refills from the children, which stand on 4096 already.
    EXPECT_EQ(u.advance(), 4096u);
    EXPECT_EQ(u.advance(), 9000u);
    EXPECT_EQ(u.advance(), kTerminated);
}

TEST(BufferedUnion, SeekBeyondTheWindowClearsItAndSeeksOnlyChildrenBehindTheTarget) {
    auto behind = std::make_shared<Moves>();
    auto ahead = std::make_shared<Moves>();
    auto u = GeneralSum::build(children(vec({1, 2, 3, 4200, 6000, 6001}, 1.0f, behind), vec({1, 30000}, 2.0f, ahead)));
    ASSERT_EQ(u.doc(), 1u);
    ASSERT_EQ(u.score(), 3.0f);
    // The window starts at 1; the first child already stands on 4200, beyond it, and the second on 30000.
    EXPECT_EQ(u.seek(5000), 6000u);
    EXPECT_EQ(behind->seeks, 1);
    EXPECT_EQ(ahead->seeks, 0);  // it stood beyond the target
    EXPECT_EQ(u.score(), 1.0f);  // the window bits and sums of 2 and 3 were cleared, 4200 skipped
    EXPECT_EQ(u.advance(), 6001u);
    EXPECT_EQ(u.advance(), 30000u);
    EXPECT_EQ(u.score(), 2.0f);
    EXPECT_EQ(u.advance(), kTerminated);
}

TEST(BufferedUnion, SeekAtOrBeforeTheCurrentDocumentDoesNotMove) {
    auto u = GeneralUnit::build(children(vec({5, 6, 7})));
    ASSERT_EQ(u.advance(), 6u);
    EXPECT_EQ(u.seek(0), 6u);
    EXPECT_EQ(u.seek(6), 6u);
    EXPECT_EQ(u.advance(), 7u);
}

TEST(BufferedUnion, CountIncludingDeletedCountsTheCurrentDocumentOnce) {
    auto first = GeneralSum::build(children(vec({4, 8}), vec({4, 70000})));
    EXPECT_EQ(first.count_including_deleted(), 3u);
    auto later = GeneralUnit::build(children(vec({4, 8, 9}), vec({4, 70000})));
    ASSERT_EQ(later.advance(), 8u);
    EXPECT_EQ(later.count_including_deleted(), 3u);  // 8, 9, 70000
}

// Random children over a few windows; documents and sums against a map model, through a random mix of advance
// and seek. Child i scores i + 1 everywhere, so every sum is an exact small integer in any order.
TEST(BufferedUnion, RandomUnionsMatchASetModel) {
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::uint32_t max_doc = 10 + rng() % 20000;
        const std::size_t n = rng() % 6;
        std::map<DocId, Score> model;
        std::vector<std::unique_ptr<Scorer>> kids;
        std::vector<std::vector<DocId>> sets;
        for (std::size_t i = 0; i < n; ++i) {
            const double density = std::pow(0.5, 1 + rng() % 10);
            std::vector<DocId> docs;
            for (DocId d = 0; d < max_doc; ++d)
                if (std::uniform_real_distribution<double>(0, 1)(rng) < density) docs.push_back(d);
            for (DocId d : docs) model[d] += static_cast<Score>(i + 1);
            kids.push_back(vec(docs, static_cast<Score>(i + 1)));
            sets.push_back(std::move(docs));
        }
        const bool sum = seed % 2 == 0;
        std::unique_ptr<Scorer> u = make_buffered_union(std::move(kids), sum ? ScoreMode::SumScore : ScoreMode::UnitScore);
        auto expected = model.begin();
        DocId d = u->doc();
        while (true) {
            if (expected == model.end()) {
                ASSERT_EQ(d, kTerminated);
                break;
            }
            ASSERT_EQ(d, expected->first);
            ASSERT_EQ(u->score(), sum ? expected->second : 1.0f);
            if (rng() % 4 == 0) {
                const DocId target = d + 1 + rng() % (rng() % 2 ? 100 : 9000);
                expected = model.lower_bound(target);
                d = u->seek(target);
            } else {
                ++expected;
                d = u->advance();
            }
        }
        // Counting a fresh union of the same children by population count gives the model's size.
        std::vector<std::unique_ptr<Scorer>> again;
        for (const auto& docs : sets) again.push_back(vec(docs));
        EXPECT_EQ(make_buffered_union(std::move(again), ScoreMode::SumScore)->count_including_deleted(), model.size());
    }
}

TEST(BufferedUnion, CountWithDeletesSkipsDeadDocuments) {
    std::unique_ptr<Scorer> u = make_buffered_union(children(vec({0, 1, 2, 9}), vec({2, 3, 5000})), ScoreMode::UnitScore);
    BitSet bits = BitSet::with_max_value_and_full(6000);
    bits.remove(2);
    bits.remove(5000);
    EXPECT_EQ(u->count(AliveBitSet::from_bitset(bits)), 4u);  // 0, 1, 3, 9
}

// The term-scorer kind gives the same documents and bit-identical sums as the general kind over the same term
// scorers, and those documents are the union of the terms' own.
TEST(BufferedUnion, TermScorerKindEqualsTheGeneralKindOnAnIndex) {
    std::mt19937 rng(7);
    TestIndex index = TestIndex::in_memory();
    index.add_segment(random_docs(rng, 3000, 40, 30));
    const Searcher searcher = index.searcher();
    const SegmentReader& reader = searcher.segment_reader(0);
    const std::vector<std::string> words = {"w1", "w7", "w30", "absent"};
    std::vector<TermScorer> by_value;
    std::vector<std::unique_ptr<Scorer>> boxed;
    std::map<DocId, int> model;
    for (const std::string& w : words) {
        const TermQuery q(Term::from_field_text(kBody, w), IndexRecordOption::WithFreqs);
        const TermWeight weight = MUST(q.build_weight(ScoringContext::enabled(searcher)));
        by_value.push_back(MUST(weight.specialized_scorer(reader, 1.0f)));
        boxed.push_back(MUST(weight.scorer(reader, 1.0f)));
        MUST(weight.for_each(reader, [&](DocId d, Score) { ++model[d]; }));
    }
    std::unique_ptr<Scorer> a = make_buffered_union(std::move(by_value), ScoreMode::SumScore);
    std::unique_ptr<Scorer> b = make_buffered_union(std::move(boxed), ScoreMode::SumScore);
    const auto docs_a = drain(*a);
    ASSERT_EQ(docs_a, drain(*b));
    ASSERT_EQ(docs_a.size(), model.size());
    auto it = model.begin();
    for (const auto& [d, s] : docs_a) {
        EXPECT_EQ(d, (it++)->first);
        EXPECT_GT(s, 0.0f);
    }
}

}  // namespace
}  // namespace fendra
