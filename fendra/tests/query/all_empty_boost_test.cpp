// All, empty and boost queries: document runs, counts with deletes, explanations and debug forms.
#include <gtest/gtest.h>

#include "fendra/src/collector/top_docs.hpp"
#include "fendra/src/query/all_query.hpp"
#include "fendra/src/query/boost_query.hpp"
#include "fendra/src/query/empty_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// Drains the scorer through fill_buffer and keeps each run, including the empty one that ends the
// loop. Only a length of zero means exhaustion; a run shorter than the buffer does not. The scorer
// is used up afterwards.
std::vector<std::vector<DocId>> runs_of(Scorer& s) {
    std::vector<std::vector<DocId>> runs;
    DocId buffer[kDocBufferLen];
    for (;;) {
        const std::size_t n = s.fill_buffer(DocBuffer(buffer, kDocBufferLen));
        runs.emplace_back(buffer, buffer + n);
        if (n == 0) return runs;
    }
}

TEST(AllDocsScorer, FillBufferTakesWholeRunsThenOneByOne) {
    struct Case {
        std::uint32_t max_doc;
        std::vector<std::size_t> run_sizes;
    };
    // A full run holds 64 ids: 100 documents come as 64 and 36, then one more call gives 0.
    // Exactly 64 must not produce an extra partial run, 65 leaves a run of one, and an empty range
    // gives the empty run at once.
    const Case cases[] = {{100, {64, 36, 0}}, {64, {64, 0}}, {65, {64, 1, 0}}, {0, {0}}, {1, {1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_doc);
        AllDocsScorer s(c.max_doc, 1.0f);
        std::vector<std::size_t> sizes;
        DocId expected = 0;
        for (const auto& run : runs_of(s)) {
            sizes.push_back(run.size());
            // The expected id carries on from one run to the next, so a gap, a repeat or a swap at
            // a run border fails here even when the sizes are right.
            for (DocId d : run) EXPECT_EQ(d, expected++);
        }
        EXPECT_EQ(sizes, c.run_sizes);
        EXPECT_EQ(s.doc(), kTerminated);
    }
}

TEST(AllDocsScorer, CountsSeeksAndScores) {
    AllDocsScorer s(5, 2.5f);
    EXPECT_EQ(s.score(), 2.5f);
    EXPECT_EQ(s.size_hint(), 5u);
    EXPECT_EQ(s.seek(0), 0u);
    EXPECT_EQ(s.seek(3), 3u);
    EXPECT_EQ(s.seek(1), 3u) << "a target behind stays put";
    // Counting starts at the current document and consumes the rest: after the seek to 3,
    // documents 3 and 4 remain, so the result is 2 and not 5. A second count then finds nothing.
    EXPECT_EQ(s.count_including_deleted(), 2u);
    EXPECT_EQ(s.doc(), kTerminated);
    EXPECT_EQ(s.count_including_deleted(), 0u);
    BitSet alive = BitSet::with_max_value_and_full(5);
    alive.remove(2);
    AllDocsScorer t(5, 1.0f);
    // Needs a new scorer because the first is exhausted. Five documents less the removed document
    // 2 leave 4.
    EXPECT_EQ(t.count(AliveBitSet::from_bitset(alive)), 4u);
    EXPECT_EQ(AllDocsScorer(0, 1.0f).doc(), kTerminated);
}

// One segment of five documents shared by the tests below. The body "a" occurs in documents 0, 2
// and 4, which the later hit counts and the failed explanation of document 1 rely on.
class SmallIndex : public ::testing::Test {
protected:
    void SetUp() override {
        m_index.add_segment({{"a", "0"}, {"b", "1"}, {"a b", "2"}, {"c", "3"}, {"a", "4"}});
    }
    TestIndex m_index = TestIndex::in_memory();
};

TEST_F(SmallIndex, AllQueryYieldsEveryDocumentAndCountsTheAliveOnes) {
    // Marks document 2 of the only segment as deleted for this searcher alone; a plain
    // m_index.searcher() still counts all 5.
    const Searcher searcher = m_index.searcher({std::vector<DocId>{2}});
    const auto weight = MUST(AllQuery().weight(ScoringContext::enabled(searcher)));
    std::vector<DocId> docs;
    MUST(weight->for_each(searcher.segment_reader(0), [&](DocId d, Score s) {
        docs.push_back(d);
        EXPECT_EQ(s, 1.0f);
    }));
    EXPECT_EQ(docs, (std::vector<DocId>{0, 1, 2, 3, 4})) << "deletes are the collector's business";
    EXPECT_EQ(MUST(weight->count(searcher.segment_reader(0))), 4u);
    EXPECT_EQ(MUST(AllQuery().count(searcher)), 4u);
    EXPECT_EQ(MUST(AllQuery().count(m_index.searcher())), 5u);
    const auto top = MUST(searcher.search(AllQuery(), TopDocs(10)));
    EXPECT_EQ(top.size(), 4u);
    EXPECT_EQ(MUST(AllQuery().explain(searcher, DocAddress{0, 4})).value(), 1.0f);
    // Ids run from 0 to 4, so 5 is the first one past the end and must come back as an error
    // value.
    const auto outside = AllQuery().explain(searcher, DocAddress{0, 5});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error().display(), "An invalid argument was passed: 'Document #(5) does not match'");
}

TEST_F(SmallIndex, NoMatchWeightReportsNothing) {
    const NoMatchWeight weight;
    const SegmentReader& reader = *m_index.readers()[0];
    int calls = 0;
    MUST(weight.for_each(reader, [&](DocId, Score) { ++calls; }));
    // The callback's return value is the next threshold. Starting at -1 lets even a score of 0
    // pass, so a document wrongly reported with this weight's score of 0 would still be counted.
    MUST(weight.for_each_pruning(-1.0f, reader, [&](DocId, Score s) { return ++calls, s; }));
    std::vector<std::size_t> runs;
    MUST(weight.for_each_no_score(reader, [&](std::span<const DocId> run) { runs.push_back(run.size()); }));
    EXPECT_EQ(calls, 0);
    // The unscored path still calls back once, with an empty run, so a callback must accept a span
    // of length zero.
    EXPECT_EQ(runs, std::vector<std::size_t>{0});
    EXPECT_EQ(MUST(weight.scorer(reader, 3.0f))->score(), 0.0f);
}

TEST_F(SmallIndex, BoostMultipliesScoresAndExplains) {
    const Searcher searcher = m_index.searcher();
    const TermQuery a(Term::from_field_text(kBody, "a"), IndexRecordOption::WithFreqs);
    // The boost owns its inner query, so it gets a clone and `a` stays usable for the comparison.
    const BoostQuery boosted(a.box_clone(), 2.0f);
    const auto plain = MUST(searcher.search(a, TopDocs(5)));
    const auto doubled = MUST(searcher.search(boosted, TopDocs(5)));
    ASSERT_EQ(plain.size(), doubled.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(doubled[i].address, plain[i].address);
        EXPECT_FLOAT_EQ(doubled[i].score, plain[i].score * 2.0f);
    }
    const Explanation e = MUST(boosted.explain(searcher, DocAddress{0, 0}));
    EXPECT_EQ(e.description(), "Boost x2 of ...");
    const Explanation inner = MUST(a.explain(searcher, DocAddress{0, 0}));
    EXPECT_EQ(e.value(), inner.value() * 2.0f);
    // The unboosted explanation is kept whole as the single detail; only the root's value carries
    // the factor.
    EXPECT_EQ(*e.details(), std::vector<Explanation>{inner});
    EXPECT_FALSE(boosted.explain(searcher, DocAddress{0, 1})) << "the inner failure passes through";
    // All documents with boost 2.5 score 2.5; without scoring the boost adds no wrapper.
    const BoostQuery all(std::make_unique<AllQuery>(), 2.5f);
    EXPECT_EQ(MUST(searcher.search(all, TopDocs(1)))[0].score, 2.5f);
    EXPECT_NE(MUST(all.weight(ScoringContext::disabled(searcher.schema())))->scorer(searcher.segment_reader(0), 1.0f)
                  .value()
                  ->as<AllDocsScorer>(),
              nullptr);
    // Documents 0, 2 and 4 hold "a"; a boost changes scores, not matches.
    EXPECT_EQ(MUST(boosted.count(searcher)), 3u);
}

TEST(QueryDebug, FormsAndClones) {
    EXPECT_EQ(AllQuery().debug(), "AllQuery");
    EXPECT_EQ(EmptyQuery().debug(), "EmptyQuery");
    const BoostQuery half(std::make_unique<AllQuery>(), 0.5f);
    EXPECT_EQ(half.debug(), "Boost(query=AllQuery, boost=0.5)");
    const auto copy = half.box_clone();
    EXPECT_EQ(copy->debug(), half.debug());
    ASSERT_NE(copy->as<BoostQuery>(), nullptr);
    EXPECT_NE(&copy->as<BoostQuery>()->query(), &half.query()) << "a deep copy";
    const BoostQuery term(std::make_unique<TermQuery>(Term::from_field_text(Field{0}, "x"), IndexRecordOption::Basic),
                          3.0f);
    int visited = 0;
    // The boost has no terms of its own, so the one visit proves that the call is passed on to the
    // wrapped TermQuery.
    term.query_terms([&](const Term&, bool) { ++visited; });
    EXPECT_EQ(visited, 1);
    EXPECT_STREQ(occur_debug(Occur::MustNot), "MustNot");
}

}  // namespace
}  // namespace fendra
