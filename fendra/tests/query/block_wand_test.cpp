// Block-max loops: top-k from block_wand (disjunctions) and from block_wand_single (one term, through TopDocs)
// equal exhaustive scoring over many random indexes, plus the threshold rules and the degenerate lists.
#include "fendra/src/query/boolean_query/block_wand.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "fendra/src/collector/top_docs.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/query/search_test_support.hpp"
#include "tests/comum/longo.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

constexpr Score kLowest = std::numeric_limits<Score>::lowest();

// Every matching document of the weight, ranked, cut to k.
std::vector<ScoredDoc> exhaustive_top(const Searcher& searcher, const Weight& weight, std::size_t k) {
    std::vector<ScoredDoc> all;
    for (std::uint32_t s = 0; s < searcher.segment_readers().size(); ++s) {
        const SegmentReader& reader = searcher.segment_reader(s);
        MUST(weight.for_each(reader, [&](DocId d, Score score) {
            if (!reader.is_deleted(d)) all.push_back({score, {s, d}});
        }));
    }
    std::sort(all.begin(), all.end(), ranks_before);
    if (all.size() > k) all.resize(k);
    return all;
}

// The ordinary run takes the first 12 seeds: each of one, two and three segments with and without deletes once;
// the long run (QEL_TESTES_LONGOS=1) 24.
TEST(BlockWandSingle, TopKEqualsExhaustiveScoringOverManySeeds) {
    const std::uint32_t seeds = qel::testes::rodadas(12u, 24u);
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        TestIndex index = TestIndex::in_memory();
        const std::size_t segments = 1 + seed % 3;
        std::vector<std::optional<std::vector<DocId>>> deleted;
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t n = 100 + rng() % 900;
            index.add_segment(random_docs(rng, n, 30, 2 + rng() % 80));
            std::vector<DocId> gone;
            if (seed % 4 == 0)
                for (DocId d = 0; d < n; d += 7) gone.push_back(d);
            deleted.push_back(gone.empty() ? std::nullopt : std::optional(gone));
        }
        const Searcher searcher = index.searcher(deleted);
        for (const Field field : {kBody, kPlain, kFlat}) {
            for (const std::string word : {"w0", "w2", "w9", "w21"}) {
                const TermQuery query(Term::from_field_text(field, word), IndexRecordOption::WithFreqs);
                const auto weight = MUST(query.weight(ScoringContext::enabled(searcher)));
                for (const std::size_t k : {1, 4, 10, 50}) {
                    SCOPED_TRACE(word + " field " + std::to_string(field.id) + " k " + std::to_string(k));
                    ASSERT_EQ(MUST(searcher.search(query, TopDocs(k))), exhaustive_top(searcher, *weight, k));
                }
            }
        }
    }
}

// The scorers of `words` on one segment, as a disjunction hands them to block_wand.
std::vector<TermScorer> scorers_of(const Searcher& searcher, std::uint32_t segment,
                                   const std::vector<std::string>& words, Field field) {
    std::vector<TermScorer> out;
    for (const std::string& w : words) {
        const TermQuery q(Term::from_field_text(field, w), IndexRecordOption::WithFreqs);
        const TermWeight weight = MUST(q.build_weight(ScoringContext::enabled(searcher)));
        out.push_back(MUST(weight.specialized_scorer(searcher.segment_reader(segment), 1.0f)));
    }
    return out;
}

// Per document, the sum of the words' scores in word order.
std::map<DocId, Score> exhaustive_sums(const Searcher& searcher, std::uint32_t segment,
                                       const std::vector<std::string>& words, Field field) {
    std::map<DocId, Score> sums;
    for (TermScorer& s : scorers_of(searcher, segment, words, field))
        for (DocId d = s.doc(); d != kTerminated; d = s.advance()) {
            auto [it, fresh] = sums.emplace(d, -0.0f);
            it->second += s.score();
        }
    return sums;
}

// A top-k admission callback like the collector's, over one segment.
struct TopK {
    std::size_t k;
    std::vector<std::pair<Score, DocId>> kept;  // unsorted
    Score threshold = kLowest;
    Score admit(DocId d, Score s) {
        kept.emplace_back(s, d);
        if (kept.size() > k) {
            auto worst = std::min_element(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first < b.first : a.second > b.second;
            });
            kept.erase(worst);
        }
        if (kept.size() == k)
            threshold = std::min_element(kept.begin(), kept.end())->first;
        return threshold;
    }
};

// 10 seeds in the ordinary run, 30 in the long one (QEL_TESTES_LONGOS=1).
TEST(BlockWand, TopKMatchesExhaustiveScoringOverManySeeds) {
    const std::uint32_t seeds = qel::testes::rodadas(10u, 30u);
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed * 7919);
        TestIndex index = TestIndex::in_memory();
        index.add_segment(random_docs(rng, 200 + rng() % 1500, 60, 2 + rng() % 60));
        const Searcher searcher = index.searcher();
        for (const Field field : {kBody, kPlain}) {
            std::vector<std::string> words;
            const std::size_t n = 2 + rng() % 4;
            while (words.size() < n) {
                const std::string w = "w" + std::to_string(rng() % 60);
                if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
            }
            const auto sums = exhaustive_sums(searcher, 0, words, field);
            for (const std::size_t k : {1, 3, 10, 40}) {
                SCOPED_TRACE("k " + std::to_string(k) + " terms " + std::to_string(n));
                TopK top{k};
                block_wand(scorers_of(searcher, 0, words, field), kLowest,
                           [&](DocId d, Score s) { return top.admit(d, s); });
                std::vector<Score> expected;
                for (const auto& [d, s] : sums) expected.push_back(s);
                std::sort(expected.rbegin(), expected.rend());
                ASSERT_EQ(top.kept.size(), std::min(k, expected.size()));
                std::sort(top.kept.rbegin(), top.kept.rend());
                for (std::size_t i = 0; i < top.kept.size(); ++i) {
                    const auto [score, doc] = top.kept[i];
                    // Summed in another order, a score may differ from the reference in its last bits.
                    EXPECT_NEAR(score, sums.at(doc), 1e-5f * std::abs(score)) << "doc " << doc;
                    EXPECT_NEAR(score, expected[i], 1e-5f * std::abs(score)) << "rank " << i;
                }
            }
        }
    }
}

TEST(BlockWand, FromTheLowestThresholdEveryMatchIsReportedInOrder) {
    std::mt19937 rng(99);
    TestIndex index = TestIndex::in_memory();
    index.add_segment(random_docs(rng, 700, 40, 20));
    const Searcher searcher = index.searcher();
    const std::vector<std::string> words{"w1", "w5", "w30"};
    const auto sums = exhaustive_sums(searcher, 0, words, kBody);
    std::vector<std::pair<DocId, Score>> reported;
    block_wand(scorers_of(searcher, 0, words, kBody), kLowest, [&](DocId d, Score s) {
        reported.emplace_back(d, s);
        return kLowest;
    });
    ASSERT_EQ(reported.size(), sums.size());
    auto it = sums.begin();
    for (const auto& [d, s] : reported) {
        ASSERT_EQ(d, it->first);
        EXPECT_NEAR(s, it->second, 1e-5f * std::abs(s));
        ++it;
    }
}

TEST(BlockWand, ThresholdRulesAndDegenerateLists) {
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a b", "u0"}, {"a", "u1"}, {"b c", "u2"}, {"a b c", "u3"}});
    const Searcher searcher = index.searcher();
    int calls = 0;
    const auto count_calls = [&](DocId, Score s) {
        ++calls;
        return s;
    };
    block_wand({}, kLowest, count_calls);
    EXPECT_EQ(calls, 0) << "empty list";
    block_wand(scorers_of(searcher, 0, {"x", "y"}, kBody), kLowest, count_calls);
    EXPECT_EQ(calls, 0) << "every scorer exhausted";

    auto scorers = scorers_of(searcher, 0, {"a", "b"}, kBody);
    const Score bound = scorers[0].max_score() + scorers[1].max_score();
    block_wand(std::move(scorers), bound, count_calls);
    EXPECT_EQ(calls, 0) << "the bounds' sum does not exceed the threshold";

    // Both terms on doc 0: reported once, with both scores; a threshold equal to a score does not pass.
    std::map<DocId, Score> seen;
    block_wand(scorers_of(searcher, 0, {"a", "b"}, kBody), kLowest, [&](DocId d, Score s) {
        EXPECT_TRUE(seen.emplace(d, s).second) << "doc " << d << " twice";
        return kLowest;
    });
    EXPECT_EQ(seen.size(), 4u);
    const Score doc3 = seen.at(3);
    std::vector<DocId> above;
    block_wand(scorers_of(searcher, 0, {"a", "b"}, kBody), doc3, [&](DocId d, Score s) {
        above.push_back(d);
        return s > doc3 ? doc3 : s;
    });
    EXPECT_TRUE(std::find(above.begin(), above.end(), DocId{3}) == above.end());
}

TEST(BlockWandSingle, BlocksBelowTheThresholdAreNotDecoded) {
    // 1,000 one-word documents: eight full blocks and a tail, every score the same.
    TestIndex index = TestIndex::in_memory();
    index.add_segment(std::vector<TestDoc>(1000, TestDoc{"sol", "u"}));
    const Searcher searcher = index.searcher();
    const TermQuery q(Term::from_field_text(kBody, "sol"), IndexRecordOption::WithFreqs);
    const TermWeight weight = MUST(q.build_weight(ScoringContext::enabled(searcher)));
    TermScorer probe = MUST(weight.specialized_scorer(searcher.segment_reader(0), 1.0f));
    const Score score = probe.score();
    int calls = 0;
    block_wand_single(MUST(weight.specialized_scorer(searcher.segment_reader(0), 1.0f)), score,
                      [&](DocId, Score s) {
                          ++calls;
                          return s;
                      });
    EXPECT_EQ(calls, 0) << "a score equal to the threshold is never reported";
    std::vector<DocId> got;
    block_wand_single(MUST(weight.specialized_scorer(searcher.segment_reader(0), 1.0f)), kLowest,
                      [&](DocId d, Score) {
                          got.push_back(d);
                          return kLowest;
                      });
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_EQ(got.back(), 999u);
}

TEST(BlockWandSingle, BlockBoundsHoldWhenTheCorpusAverageDiffersFromTheSegments) {
    // Regression: a block's stored best document is chosen with the segment's own average length (about 1.7
    // here); under the corpus average (about 233, raised by a second segment of long texts) a longer document of
    // the same block scores higher. The stored document's score alone fell below the threshold, the second
    // block was skipped, and its best document (200) was lost.
    std::vector<TestDoc> first;
    for (int i = 0; i < 256; ++i) first.push_back({i < 128 ? "t" : "t w", "u"});
    first[5].body = "t t f f f f f f f f f f";  // block 0's best under the corpus average
    first[200].body = "t t t t t t";
    for (int i = 0; i < 34; ++i) first[200].body += " f";
    std::string long_text;
    for (int i = 0; i < 20000; ++i) long_text += "f ";
    TestIndex index = TestIndex::in_memory();
    index.add_segment(first);
    index.add_segment(std::vector<TestDoc>(3, TestDoc{long_text, "l"}));
    const Searcher searcher = index.searcher();
    const TermQuery query(Term::from_field_text(kBody, "t"), IndexRecordOption::WithFreqs);
    const auto top = MUST(searcher.search(query, TopDocs(2)));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].address, (DocAddress{0, 200}));
    EXPECT_EQ(top[1].address, (DocAddress{0, 5}));
    EXPECT_EQ(top, exhaustive_top(searcher, *MUST(query.weight(ScoringContext::enabled(searcher))), 2));
}

}  // namespace
}  // namespace fendra
