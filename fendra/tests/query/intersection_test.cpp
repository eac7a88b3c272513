// Intersection and intersect_scorers: the leapfrog over fixed lists, the degenerate inputs, the choice of the
// term-scorer kind, the stable order of equal size hints, the score order, and random intersections against a set
// model.
#include "fendra/src/query/intersection.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "fendra/src/query/term_query.hpp"
#include "fendra/tests/query/search_test_support.hpp"
#include "fendra/tests/query/vec_scorer.hpp"
#include "tests/comum/longo.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// A braced initializer list can only copy its elements and unique_ptr is move-only, so the scorers
// are moved in one by one. The fold runs left to right, which keeps the argument order; tests that
// depend on input order rely on that. Pass temporaries or std::move, since a named scorer would
// ask for a copy and fail to compile.
template <typename... S>
std::vector<std::unique_ptr<Scorer>> list(S&&... s) {
    std::vector<std::unique_ptr<Scorer>> out;
    (out.push_back(std::forward<S>(s)), ...);
    return out;
}

TEST(IntersectScorers, StandsOnTheFirstCommonDocumentAndLeapfrogs) {
    // Building the intersection already aligns the children: 2 is passed over because the second
    // list starts at 4, so doc() is valid before any advance. 8 lies beyond the end of the first
    // list and ends the walk.
    std::unique_ptr<Scorer> s = intersect_scorers(list(vec({2, 4, 6}), vec({4, 6, 8})));
    EXPECT_EQ(s->doc(), 4u);
    EXPECT_EQ(s->advance(), 6u);
    EXPECT_EQ(s->advance(), kTerminated);
}

TEST(IntersectScorers, NoCommonDocumentGivesTheEmptyScorer) {
    // Overlap between pairs is not enough: 1 is in the first and third lists and 2 in the second
    // and third, yet no document is in all three.
    std::unique_ptr<Scorer> s = intersect_scorers(list(vec({1, 3, 5}), vec({2, 4, 6}), vec({1, 2})));
    EXPECT_NE(s->as<EmptyScorer>(), nullptr);
    EXPECT_EQ(s->doc(), kTerminated);
    EXPECT_NE(intersect_scorers(list(vec({1}), vec({})))->as<EmptyScorer>(), nullptr);
}

TEST(IntersectScorers, NoneMatchesNothingAndOneIsGivenBackUnchanged) {
    EXPECT_NE(intersect_scorers({})->as<EmptyScorer>(), nullptr);
    std::unique_ptr<Scorer> only = vec({3, 9});
    // The address is taken before the move so that the check below can show that the same object
    // came back, with no wrapper around it.
    Scorer* raw = only.get();
    std::unique_ptr<Scorer> s = intersect_scorers(list(std::move(only)));
    EXPECT_EQ(s.get(), raw);
    EXPECT_EQ(s->doc(), 3u);
}

TEST(IntersectScorers, ScoreAddsTheTwoRarestThenTheRestInOrder) {
    // Size hints 2, 3, 4: rarest 0.5, second 0.25, rest 1.0.
    std::unique_ptr<Scorer> s =
        intersect_scorers(list(vec({1, 5, 7, 9}, 1.0f), vec({5, 9}, 0.5f), vec({1, 5, 9}, 0.25f)));
    ASSERT_EQ(s->doc(), 5u);
    // In document 5 this is 0.75 + 1.0 = 1.75. The sum over the rest starts from -0.0f, the value
    // that leaves any float unchanged when added, even a zero's sign.
    EXPECT_EQ(s->score(), (0.5f + 0.25f) + (-0.0f + 1.0f));
    // The hint is that of the rarest child, {5, 9}, which bounds how many documents the
    // intersection can hold.
    EXPECT_EQ(s->size_hint(), 2u);
    EXPECT_EQ(s->advance(), 9u);
    EXPECT_EQ(s->advance(), kTerminated);
}

// The common documents are 1, 20 and 40. Seeking to the current document stays there. For seek(2)
// the children's own next documents are 10, 11 and 20, so the first two must move again to meet at
// 20; for seek(21) they are 30, 31 and 40, which meet at 40.
TEST(IntersectScorers, SeekAlignsEveryChildOnTheNextCommonDocument) {
    std::unique_ptr<Scorer> s = intersect_scorers(list(vec({1, 10, 20, 30, 40}), vec({1, 11, 20, 31, 40}), vec({1, 20, 40})));
    ASSERT_EQ(s->doc(), 1u);
    EXPECT_EQ(s->seek(1), 1u);
    EXPECT_EQ(s->seek(2), 20u);
    EXPECT_EQ(s->seek(21), 40u);
    EXPECT_EQ(s->seek(41), kTerminated);
}

TEST(Intersection, EqualSizeHintsKeepTheirInputOrder) {
    // The constant scores serve as labels: after the sort by size hint they tell which input ended
    // up in which slot. An unstable sort could swap the two lists of three.
    auto inter = Intersection<VecScorer>::create({VecScorer({1, 2, 3}, 1.0f), VecScorer({2, 3, 4}, 2.0f),
                                                  VecScorer({0, 2}, 3.0f)});
    ASSERT_EQ(inter.doc(), 2u);
    ASSERT_EQ(inter.num_docsets(), 3u);
    EXPECT_EQ(inter.docset(0).score(), 3.0f);  // the only hint of 2
    EXPECT_EQ(inter.docset(1).score(), 1.0f);  // hints of 3: first given first
    EXPECT_EQ(inter.docset(2).score(), 2.0f);
    EXPECT_EQ(inter.advance(), kTerminated);
}

TEST(Intersection, FewerThanTwoDocSetsIsACallerFault) {
    EXPECT_DEATH((void)Intersection<VecScorer>::create({VecScorer({1})}), "assertion failed: num_docsets >= 2");
    std::vector<VecScorer> none;
    // The expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH((void)align_to_common_doc(std::span<VecScorer>(none)), "assertion failed: !docsets.is_empty\\(\\)");
}

// Random intersections of 2 to 5 children against std::set_intersection, through a mix of advance and seek: 20
// seeds in the ordinary run (every count of children), 80 in the long one (QEL_TESTES_LONGOS=1).
TEST(IntersectScorers, RandomIntersectionsMatchASetModel) {
    const std::uint32_t seeds = qel::testes::rodadas(20u, 80u);
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const std::uint32_t max_doc = 10 + rng() % 5000;
        const std::size_t n = 2 + rng() % 4;
        std::vector<std::unique_ptr<Scorer>> kids;
        std::set<DocId> model;
        for (std::size_t i = 0; i < n; ++i) {
            // Densities run from 0.2 to 0.9, so the children differ in size and their order by
            // size hint varies from seed to seed.
            const double density = 0.2 + 0.7 * std::uniform_real_distribution<double>(0, 1)(rng);
            std::set<DocId> docs;
            for (DocId d = 0; d < max_doc; ++d)
                if (std::uniform_real_distribution<double>(0, 1)(rng) < density) docs.insert(d);
            // The first child becomes the model as it is; intersecting it with the initially empty
            // set would leave nothing.
            if (i == 0) {
                model = docs;
            } else {
                // The result needs its own set because set_intersection is still reading from the
                // model while it writes.
                std::set<DocId> both;
                std::set_intersection(model.begin(), model.end(), docs.begin(), docs.end(),
                                      std::inserter(both, both.end()));
                model = std::move(both);
            }
            kids.push_back(vec(std::vector<DocId>(docs.begin(), docs.end()), static_cast<Score>(i + 1)));
        }
        std::unique_ptr<Scorer> s = intersect_scorers(std::move(kids));
        // Child i scores i + 1, so each match must score 1 + 2 + ... + n, for example 10 with four
        // children. Such small whole numbers add exactly in float, whatever the order.
        const Score all = static_cast<Score>(n * (n + 1) / 2);
        auto expected = model.begin();
        // The loop has no condition because the exit is itself checked: when the model runs out,
        // the scorer must be terminated too. This also covers an empty intersection on the first
        // pass.
        for (DocId d = s->doc();;) {
            if (expected == model.end()) {
                ASSERT_EQ(d, kTerminated);
                break;
            }
            ASSERT_EQ(d, *expected);
            ASSERT_EQ(s->score(), all);
            if (rng() % 3 == 0) {
                // The target lies 1 to 50 past the current document, so a seek may skip several
                // matches or none; lower_bound names the document it must land on.
                const DocId target = d + 1 + rng() % 50;
                expected = model.lower_bound(target);
                d = s->seek(target);
            } else {
                ++expected;
                d = s->advance();
            }
        }
    }
}

// With term scorers as the two rarest, the term kind is built; its documents and scores equal those of the
// general kind over the same scorers.
TEST(IntersectScorers, TwoRarestTermScorersAreHeldByValue) {
    std::mt19937 rng(11);
    TestIndex index = TestIndex::in_memory();
    index.add_segment(random_docs(rng, 4000, 12, 20));
    const Searcher searcher = index.searcher();
    const SegmentReader& reader = searcher.segment_reader(0);
    auto term = [&](const char* w) {
        const TermQuery q(Term::from_field_text(kBody, w), IndexRecordOption::WithFreqs);
        return MUST(MUST(q.weight(ScoringContext::enabled(searcher)))->scorer(reader, 1.0f));
    };
    using TermKind = Intersection<TermScorer, std::unique_ptr<Scorer>>;
    using GeneralKind = Intersection<std::unique_ptr<Scorer>>;
    // A wide list third keeps the two terms the rarest.
    std::unique_ptr<Scorer> by_value = intersect_scorers(list(term("w3"), term("w5"), vec([] {
        // This list holds every document and scores 0, so it neither filters nor changes a score,
        // and by_value can be compared exactly with the plain two-term intersection below.
        std::vector<DocId> all;
        for (DocId d = 0; d < 4000; ++d) all.push_back(d);
        return all;
    }(), 0.0f)));
    ASSERT_NE(by_value->as<TermKind>(), nullptr);
    // An empty child decides the outcome before any choice of kind: two term scorers are present,
    // yet the empty scorer comes back.
    std::unique_ptr<Scorer> general = intersect_scorers(list(term("w3"), vec({}), term("w5")));
    EXPECT_NE(general->as<EmptyScorer>(), nullptr);
    std::vector<DocId> evens;
    for (DocId d = 0; d < 4000; d += 2) evens.push_back(d);
    std::unique_ptr<Scorer> mixed = intersect_scorers(list(term("w3"), vec(evens, 0.0f), term("w5")));
    ASSERT_NE(mixed->as<GeneralKind>(), nullptr);  // the even list is rarer than w5
    std::unique_ptr<Scorer> plain = intersect_scorers(list(term("w3"), term("w5")));
    const auto a = drain(*by_value);
    // Without this, two empty results would also pass the comparison that follows.
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, drain(*plain));
    // The even list adds 0 to the score, so a positive score can only come from the two terms.
    for (const auto& [d, s] : drain(*mixed)) {
        EXPECT_EQ(d % 2, 0u);
        EXPECT_GT(s, 0.0f);
    }
}

}  // namespace
}  // namespace fendra
