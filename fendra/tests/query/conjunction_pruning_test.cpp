// The conjunction's top-k loop against the plain loop over the same intersection: the callback must see the same
// documents with the same score bits, in order, for every threshold policy; and a must-only boolean query's top k
// through the searcher must equal exhaustive scoring.
#include "fendra/src/query/boolean_query/conjunction_pruning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <random>

#include "fendra/src/collector/top_docs.hpp"
#include "fendra/src/query/boolean_query/boolean_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/query/search_test_support.hpp"
#include "tests/comum/longo.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

constexpr Score kLowestScore = std::numeric_limits<Score>::lowest();

using Seen = std::vector<std::pair<DocId, std::uint32_t>>;  // document, score bits

// A fresh conjunction of the words on one segment (null when the words have no common document there).
std::unique_ptr<Scorer> conjunction_of(const Searcher& searcher, std::uint32_t segment,
                                       const std::vector<std::string>& words, Field field, float boost) {
    std::vector<std::unique_ptr<Scorer>> scorers;
    for (const std::string& w : words) {
        const TermQuery q(Term::from_field_text(field, w), IndexRecordOption::WithFreqs);
        const auto weight = MUST(q.weight(ScoringContext::enabled(searcher)));
        scorers.push_back(MUST(weight->scorer(searcher.segment_reader(segment), boost)));
    }
    return intersect_scorers(std::move(scorers));
}

// Threshold policies of the caller: a top-k admission like the collector's, or a fixed floor.
struct Policy {
    std::size_t k;       // 0: a fixed threshold, never raised
    Score start;
};

template <typename Run>
Seen seen_by(const Policy& policy, Run run) {
    Seen seen;
    std::vector<Score> kept;
    run(policy.start, [&](DocId d, Score s) -> Score {
        seen.emplace_back(d, std::bit_cast<std::uint32_t>(s));
        if (policy.k == 0) return policy.start;
        kept.push_back(s);
        std::sort(kept.rbegin(), kept.rend());
        if (kept.size() > policy.k) kept.pop_back();
        return kept.size() == policy.k ? kept.back() : policy.start;
    });
    return seen;
}

// The ordinary run takes the first 10 seeds, which hold every pairing of one or two segments (with or without a
// rare leading word) with two, three and four words, and are the fewest that still meet the bounds at the end; the
// long run (QEL_TESTES_LONGOS=1) takes 16.
TEST(ConjunctionPruning, ReportsWhatThePlainLoopReportsOverManySeeds) {
    std::size_t compared = 0, reported = 0;
    const std::uint32_t seeds = qel::testes::rodadas(10u, 16u);
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed * 104729);
        TestIndex index = TestIndex::in_memory();
        const std::size_t segments = 1 + seed % 2;
        // Frequent words span several blocks of 128, rare ones only the tail.
        for (std::size_t s = 0; s < segments; ++s)
            index.add_segment(random_docs(rng, 1500 + rng() % 2500, 250, 2 + rng() % 50));
        const Searcher searcher = index.searcher();
        for (const Field field : {kBody, kPlain, kFlat}) {
            std::vector<std::string> words;
            const std::size_t n = 2 + seed % 3;
            while (words.size() < n) {
                // Mostly frequent words, with now and then a rare one to lead the conjunction.
                const std::uint32_t w = words.size() == 1 && seed % 2 ? 40 + rng() % 200 : rng() % 30;
                const std::string word = "w" + std::to_string(w);
                if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
            }
            for (const float boost : {1.0f, 0.25f, -2.0f}) {
                for (const Policy policy : {Policy{1, kLowestScore}, Policy{10, kLowestScore}, Policy{50, kLowestScore},
                                            Policy{0, kLowestScore}, Policy{0, 2.0f}, Policy{3, 1.0f}}) {
                    SCOPED_TRACE("field " + std::to_string(field.id) + " words " + std::to_string(n) + " boost " +
                                 std::to_string(boost) + " k " + std::to_string(policy.k) + " from " +
                                 std::to_string(policy.start));
                    for (std::uint32_t seg = 0; seg < segments; ++seg) {
                        std::unique_ptr<Scorer> plain = conjunction_of(searcher, seg, words, field, boost);
                        std::unique_ptr<Scorer> pruned = conjunction_of(searcher, seg, words, field, boost);
                        auto* a = plain->as<TermIntersection>();
                        auto* b = pruned->as<TermIntersection>();
                        ASSERT_EQ(a == nullptr, b == nullptr);
                        if (!a) continue;
                        const Seen expected = seen_by(policy, [&](Score t, const PruningCallback& cb) {
                            run_for_each_pruning(*a, t, cb);
                        });
                        const Seen got = seen_by(policy, [&](Score t, const PruningCallback& cb) {
                            conjunction_pruning(*b, t, cb);
                        });
                        ASSERT_EQ(got, expected);
                        ++compared;
                        reported += got.size();
                    }
                }
            }
        }
    }
    // The table must have exercised real conjunctions, not only empty ones.
    EXPECT_GT(compared, 500u);
    EXPECT_GT(reported, 5000u);
}

// The ordinary run takes seeds 1 and 2 (without and with deletes), the long run (QEL_TESTES_LONGOS=1) six.
TEST(ConjunctionPruning, MustOnlyTopKThroughTheSearcherEqualsExhaustiveScoring) {
    const std::uint32_t seeds = qel::testes::rodadas(2u, 6u);
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed * 31);
        TestIndex index = TestIndex::in_memory();
        for (std::size_t s = 0; s < 3; ++s) index.add_segment(random_docs(rng, 600 + rng() % 1500, 120, 40));
        std::vector<std::optional<std::vector<DocId>>> deleted(3);
        if (seed % 2 == 0) deleted[1] = std::vector<DocId>{0, 1, 2, 5, 8, 13, 21, 34, 55, 89, 144};
        const Searcher searcher = index.searcher(deleted);
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"w0", "w3"}, {"w1", "w7", "w40"}, {"w2", "w0", "w5", "w60"}}) {
            std::vector<QueryClause> clauses;
            for (const std::string& w : words)
                clauses.emplace_back(Occur::Must, std::make_unique<TermQuery>(Term::from_field_text(kBody, w),
                                                                              IndexRecordOption::WithFreqs));
            const BooleanQuery query(std::move(clauses));
            const auto weight = MUST(query.weight(ScoringContext::enabled(searcher)));
            std::vector<ScoredDoc> all;
            for (std::uint32_t s = 0; s < searcher.segment_readers().size(); ++s) {
                const SegmentReader& reader = searcher.segment_reader(s);
                MUST(weight->for_each(reader, [&](DocId d, Score score) {
                    if (!reader.is_deleted(d)) all.push_back({score, {s, d}});
                }));
            }
            std::sort(all.begin(), all.end(), ranks_before);
            for (const std::size_t k : {1, 10, 30}) {
                SCOPED_TRACE(words.front() + "… k " + std::to_string(k));
                std::vector<ScoredDoc> expected(all.begin(), all.begin() + std::min(k, all.size()));
                ASSERT_FALSE(expected.empty());
                ASSERT_EQ(MUST(searcher.search(query, TopDocs(k))), expected);
            }
        }
    }
}

}  // namespace
}  // namespace fendra
