// "Any of these terms": top documents equal exhaustive scoring over random multi-segment indexes with deletes, and
// counts equal a count of the documents themselves.
#include "fendra/src/collector/any_term_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// The seed fixes the random indexes and words, so the trace tells which run failed. The two
// references are built by other means than the calls under test: summed single-term scores for the
// ranking, and a scan of the source texts for the count.
TEST(AnyTermSearch, TopDocsAndCountsEqualExhaustiveScoring) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        TestIndex index = TestIndex::in_memory();
        std::vector<std::vector<TestDoc>> segments;
        std::vector<std::optional<std::vector<DocId>>> deleted;
        for (int s = 0; s < 3; ++s) {
            segments.push_back(random_docs(rng, 150 + rng() % 500, 50, 3 + rng() % 40));
            index.add_segment(segments.back());
            std::vector<DocId> gone;
            // Ids start at 0 to 4 and the step is drawn afresh from 5 to 14 each time, so the list
            // is ascending, free of duplicates and spread over the whole segment.
            for (DocId d = rng() % 5; d < segments.back().size(); d += 5 + rng() % 10) gone.push_back(d);
            deleted.push_back(gone);
        }
        const Searcher searcher = index.searcher(deleted);
        std::vector<Term> terms;
        // A word drawn twice does not grow the set, so the loop draws again: seed 4 searches one
        // word, seed 3 four distinct ones.
        std::set<std::string> words;
        while (words.size() < 1 + seed % 4) words.insert("w" + std::to_string(rng() % 50));
        for (const std::string& w : words) terms.push_back(Term::from_field_text(kBody, w));

        // Reference: every alive document's summed score and the number of alive matches.
        std::map<DocAddress, Score> sums;
        for (const Term& t : terms) {
            const auto weight = MUST(TermQuery(t, IndexRecordOption::WithFreqs).weight(ScoringContext::enabled(searcher)));
            for (std::uint32_t s = 0; s < segments.size(); ++s)
                MUST(weight->for_each(searcher.segment_reader(s), [&](DocId d, Score score) {
                    // Dropping deleted documents here keeps the reference independent of whether
                    // for_each reports them.
                    if (searcher.segment_reader(s).is_deleted(d)) return;
                    // emplace leaves an existing entry alone, so the iterator reaches the running
                    // sum for the first matching term and for later ones. The sum starts at
                    // negative zero because adding that changes no float, not even -0.0.
                    auto [it, fresh] = sums.emplace(DocAddress{s, d}, -0.0f);
                    it->second += score;
                }));
        }
        std::uint64_t alive_matches = 0;
        for (std::uint32_t s = 0; s < segments.size(); ++s)
            for (DocId d = 0; d < segments[s].size(); ++d) {
                if (searcher.segment_reader(s).is_deleted(d)) continue;
                std::istringstream in(segments[s][d].body);
                bool hit = false;
                // Or-ing counts a document once, however many of the words it holds.
                for (std::string w; in >> w;) hit |= words.count(w) > 0;
                alive_matches += hit;
            }
        EXPECT_EQ(sums.size(), alive_matches);
        EXPECT_EQ(MUST(count_any_term(searcher, terms)), alive_matches);

        std::vector<Score> ranked;
        for (const auto& [a, s] : sums) ranked.push_back(s);
        // Sorting ascending through reverse iterators puts the best score at the front.
        std::sort(ranked.rbegin(), ranked.rend());
        for (const std::size_t k : {1, 10, 30}) {
            const auto top = MUST(search_any_term(searcher, terms, k));
            ASSERT_EQ(top.size(), std::min(k, ranked.size()));
            for (std::size_t i = 0; i < top.size(); ++i) {
                // A hit's score must match both the sum recorded for its own address and the
                // reference score at its rank. Tied documents may thus come in either order, while
                // a clearly better document left out is noticed. The tolerance is relative because
                // float sums depend on the order of addition: a score of 4 may be off by 0.00004.
                EXPECT_NEAR(top[i].score, sums.at(top[i].address), 1e-5f * std::abs(top[i].score));
                EXPECT_NEAR(top[i].score, ranked[i], 1e-5f * std::abs(top[i].score)) << "rank " << i;
            }
        }
    }
}

TEST(AnyTermSearch, RepeatedAbsentAndNoTerms) {
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a b", "0"}, {"b", "1"}, {"c", "2"}});
    const Searcher searcher = index.searcher();
    // Documents 0 and 1 hold "b"; naming it twice must neither raise their scores nor count them
    // again.
    const std::vector<Term> repeated{Term::from_field_text(kBody, "b"), Term::from_field_text(kBody, "b")};
    const std::vector<Term> once{Term::from_field_text(kBody, "b")};
    EXPECT_EQ(MUST(search_any_term(searcher, repeated, 5)), MUST(search_any_term(searcher, once, 5)));
    EXPECT_EQ(MUST(count_any_term(searcher, repeated)), 2u);
    // A term found in no document must neither fail the search nor suppress the other term's hit
    // in document 2.
    const std::vector<Term> absent{Term::from_field_text(kBody, "x"), Term::from_field_text(kBody, "c")};
    const auto top = MUST(search_any_term(searcher, absent, 5));
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].address, (DocAddress{0, 2}));
    EXPECT_TRUE(MUST(search_any_term(searcher, {}, 5)).empty());
    EXPECT_TRUE(MUST(search_any_term(searcher, once, 0)).empty());
    EXPECT_EQ(MUST(count_any_term(searcher, {})), 0u);
}

TEST(AnyTermSearch, EqualScoresAcrossSegmentsRankByAddressOnEitherExecutor) {
    // Every document scores the same: a floor raised by one segment must not hide another segment's documents
    // that only equal it (they win on address when their segment comes first).
    TestIndex index = TestIndex::in_memory();
    for (int s = 0; s < 3; ++s) index.add_segment(std::vector<TestDoc>(20, TestDoc{"a b", "u"}));
    const std::vector<Term> terms{Term::from_field_text(kBody, "a"), Term::from_field_text(kBody, "b")};
    std::vector<DocAddress> expected;
    // The limit of 15 is below the 20 documents of one segment, so ties broken by address must
    // fill the whole answer from segment 0.
    for (DocId d = 0; d < 15; ++d) expected.push_back({0, d});
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool" : "single");
        const Searcher searcher =
            index.searcher({}, pool ? Executor::thread_pool(3, "empate-") : Executor::single_thread());
        for (const std::size_t n : {std::size_t{1}, std::size_t{2}}) {
            const auto top = MUST(search_any_term(searcher, std::span<const Term>(terms.data(), n), 15));
            std::vector<DocAddress> got;
            for (const ScoredDoc& hit : top) got.push_back(hit.address);
            EXPECT_EQ(got, expected);
        }
    }
    // A segment collected after the floor reached the common score still reports its documents.
    const Searcher searcher = index.searcher();
    const auto weight = MUST(TermQuery(terms[0], IndexRecordOption::WithFreqs).weight(ScoringContext::enabled(searcher)));
    const TopDocs collector(15);
    const auto run = [&](Score threshold, const PruningCallback& admit) {
        return weight->for_each_pruning(threshold, searcher.segment_reader(0), admit);
    };
    const auto alone = MUST(collector.collect_segment_with(0, searcher.segment_reader(0), run));
    ASSERT_EQ(alone.size(), 15u);
    ScoreFloor floor;
    // A floor equal to the common score must still admit all 15 documents, and one a single float
    // step higher must admit none. Together they pin the comparison at its boundary.
    floor.raise(alone.front().score);
    EXPECT_EQ(MUST(collector.collect_segment_with(0, searcher.segment_reader(0), run, &floor)), alone);
    floor.raise(std::nextafter(alone.front().score, 10.0f));
    EXPECT_TRUE(MUST(collector.collect_segment_with(0, searcher.segment_reader(0), run, &floor)).empty());
}

}  // namespace
}  // namespace fendra
