// BooleanQuery and BooleanWeight: a table of clause shapes over a small index (documents, counts, every driver,
// with scoring on and off), the scores of should-beside-must, which scorer each shape gets, explanations, the
// clause order of query_terms and the debug text, errors of clauses, and random must/should/must-not trees over
// generated indexes checked against a set-algebra model, with top-k against exhaustive scoring.
#include "fendra/src/query/boolean_query/boolean_query.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "fendra/src/collector/top_docs.hpp"
#include "fendra/src/query/boolean_query/boolean_weight.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/src/query/union.hpp"
#include "fendra/tests/query/search_test_support.hpp"
#include "tests/comum/longo.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// Every leaf asks for term frequencies, whichever field it targets. Whether the resulting scorer
// really has them depends on the field, and the kPlain cases below rely on that difference.
std::unique_ptr<Query> term(const std::string& word, Field field = kBody) {
    return std::make_unique<TermQuery>(Term::from_field_text(field, word), IndexRecordOption::WithFreqs);
}

template <typename... C>
std::unique_ptr<BooleanQuery> boolean(C&&... clauses) {
    // The clauses are moved in one at a time because each owns its query through a unique_ptr, and
    // an initializer list could only copy them. With no arguments the fold does nothing and the
    // result is a query with zero clauses, which several tests use.
    std::vector<QueryClause> out;
    (out.push_back(std::forward<C>(clauses)), ...);
    return std::make_unique<BooleanQuery>(std::move(out));
}

QueryClause should(std::unique_ptr<Query> q) { return {Occur::Should, std::move(q)}; }
QueryClause must(std::unique_ptr<Query> q) { return {Occur::Must, std::move(q)}; }
QueryClause must_not(std::unique_ptr<Query> q) { return {Occur::MustNot, std::move(q)}; }

// Collecting into a map sorts by document and keeps the last score if one were reported twice, so
// this helper checks the matched set and its scores but not the visiting order. docs_no_score is
// the stricter one about order.
std::map<DocId, Score> scored(const Weight& w, const SegmentReader& r) {
    std::map<DocId, Score> out;
    MUST(w.for_each(r, [&](DocId d, Score s) { out[d] = s; }));
    return out;
}

// Runs are appended exactly as they arrive. Comparing the result with an ascending list therefore
// also fails on a document that is repeated or out of order, wherever the boundaries between runs
// fall.
std::vector<DocId> docs_no_score(const Weight& w, const SegmentReader& r) {
    std::vector<DocId> out;
    MUST(w.for_each_no_score(r, [&](std::span<const DocId> run) { out.insert(out.end(), run.begin(), run.end()); }));
    return out;
}

std::vector<DocId> keys(const std::map<DocId, Score>& m) {
    std::vector<DocId> out;
    for (const auto& [d, s] : m) out.push_back(d);
    return out;
}

// One segment of seven documents, numbered 0 to 6 in the order listed. By first column, a is in
// {0, 1, 4, 5}, b in {0, 2, 5}, c in {2, 3, 4, 5} and d in {6}; zz and yy are nowhere. The
// expected lists in the tests are set operations on these, so changing a row means recomputing
// them.
class BooleanSmall : public ::testing::Test {
protected:
    BooleanSmall() {
        m_index.add_segment({{"a b", "u0"}, {"a", "u1"}, {"b c", "u2"}, {"c", "u3"}, {"a c", "u4"},
                             {"a b c", "u5"}, {"d", "u6"}});
    }
    TestIndex m_index = TestIndex::in_memory();
};

TEST_F(BooleanSmall, ClauseShapesMatchTheirDocuments) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Query>()> query;
        std::vector<DocId> expected;
    };
    // Each expected list must be ascending, since it is compared directly with documents in
    // visiting order. In the "leading excluded" row the first match of c is 2, which also holds b,
    // so the exclusion has to act on the very first document and not only after an advance.
    const Case cases[] = {
        {"should a, should b", [] { return boolean(should(term("a")), should(term("b"))); }, {0, 1, 2, 4, 5}},
        {"must a, must b", [] { return boolean(must(term("a")), must(term("b"))); }, {0, 5}},
        {"must a, must not c", [] { return boolean(must(term("a")), must_not(term("c"))); }, {0, 1}},
        {"must c, must not b (leading excluded)", [] { return boolean(must(term("c")), must_not(term("b"))); },
         {3, 4}},
        {"should a, must b", [] { return boolean(should(term("a")), must(term("b"))); }, {0, 2, 5}},
        {"should a, should b, must not c",
         [] { return boolean(should(term("a")), should(term("b")), must_not(term("c"))); }, {0, 1}},
        {"must c, should a, must not b",
         [] { return boolean(must(term("c")), should(term("a")), must_not(term("b"))); }, {3, 4}},
        {"must not only", [] { return boolean(must_not(term("a")), must_not(term("b"))); }, {}},
        {"one must not", [] { return boolean(must_not(term("a"))); }, {}},
        {"no clause", [] { return boolean(); }, {}},
        {"must with an absent term", [] { return boolean(must(term("a")), must(term("zz"))); }, {}},
        {"should absent, should d", [] { return boolean(should(term("zz")), should(term("d"))); }, {6}},
        {"should absent terms only", [] { return boolean(should(term("zz")), should(term("yy"))); }, {}},
        {"nested: (a or d) and not (b and c)",
         [] {
             // The left side gives {0, 1, 4, 5, 6} and the excluded side gives {2, 5}. Only 5 is
             // in both, which leaves {0, 1, 4, 6}.
             return boolean(must(boolean(should(term("a")), should(term("d")))),
                            must_not(boolean(must(term("b")), must(term("c")))));
         },
         {0, 1, 4, 6}},
        {"should over fields without frequencies",
         [] { return boolean(should(term("b", kPlain)), should(term("d", kPlain))); }, {0, 2, 5, 6}},
    };
    const Searcher searcher = m_index.searcher();
    const SegmentReader& reader = searcher.segment_reader(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Query> q = c.query();
        // Turning scoring off may change which scorers are built, but not which documents match,
        // so both passes share one expected list.
        for (const bool scoring : {true, false}) {
            SCOPED_TRACE(scoring ? "scoring" : "no scoring");
            const auto w = MUST(q->weight(scoring ? ScoringContext::enabled(searcher)
                                                  : ScoringContext::disabled(searcher.schema(), &searcher)));
            EXPECT_EQ(keys(scored(*w, reader)), c.expected);
            EXPECT_EQ(docs_no_score(*w, reader), c.expected);
            EXPECT_EQ(MUST(w->count(reader)), c.expected.size());
            std::unique_ptr<Scorer> s = MUST(w->scorer(reader, 1.0f));
            std::vector<DocId> walked;
            // A new scorer already stands on its first match, so doc() is read before any
            // advance(). One with no matches has to report kTerminated straight away, which the
            // rows with an empty list exercise.
            for (DocId d = s->doc(); d != kTerminated; d = s->advance()) walked.push_back(d);
            EXPECT_EQ(walked, c.expected);
            std::vector<DocId> pruned;
            // The callback's return value becomes the new score threshold. Handing back the lowest
            // possible score each time keeps the threshold at the bottom, so the pruning loop has
            // no ground to skip anything and must visit every match.
            MUST(w->for_each_pruning(std::numeric_limits<Score>::lowest(), reader, [&](DocId d, Score) {
                pruned.push_back(d);
                return std::numeric_limits<Score>::lowest();
            }));
            EXPECT_EQ(pruned, c.expected);
        }
        EXPECT_EQ(MUST(q->count(searcher)), c.expected.size());
    }
}

TEST_F(BooleanSmall, CountSkipsDeletedDocuments) {
    // The argument holds one list of deleted documents per segment. The query matches {1, 4} and
    // two documents are deleted, but only 4 is among the matches. Subtracting the number of
    // deletes from the number of matches would give 0, so deletes have to be checked against the
    // matches themselves.
    const Searcher searcher = m_index.searcher({std::vector<DocId>{0, 4}});
    const auto q = boolean(should(term("a")), must_not(term("b")));
    EXPECT_EQ(MUST(q->count(searcher)), 1u);  // 1; 4 deleted, 0 and 5 excluded
}

TEST_F(BooleanSmall, ShouldBesideMustAddsItsScoreOnlyWhereItMatches) {
    const Searcher searcher = m_index.searcher();
    const SegmentReader& reader = searcher.segment_reader(0);
    // The two terms are scored alone first, and those scores are the reference for the combined
    // query. Exact equality is usable below because adding two floats gives the same result in
    // either order.
    const auto a = scored(*MUST(term("a")->weight(ScoringContext::enabled(searcher))), reader);
    const auto b = scored(*MUST(term("b")->weight(ScoringContext::enabled(searcher))), reader);
    const auto q = boolean(should(term("a")), must(term("b")));
    const auto got = scored(*MUST(q->weight(ScoringContext::enabled(searcher))), reader);
    // This has to be an ASSERT, because the at() calls that follow would throw if one of these
    // documents were absent.
    ASSERT_EQ(keys(got), (std::vector<DocId>{0, 2, 5}));
    EXPECT_EQ(got.at(0), b.at(0) + a.at(0));
    // Document 2 is "b c", so the should clause on a contributes nothing and the score is that of
    // b alone.
    EXPECT_EQ(got.at(2), b.at(2));
    EXPECT_EQ(got.at(5), b.at(5) + a.at(5));
    // Without scoring the term clauses score 1.0 each and the should side is dropped.
    const auto plain = scored(*MUST(q->weight(ScoringContext::disabled(searcher.schema(), &searcher))), reader);
    for (const auto& [d, s] : plain) EXPECT_EQ(s, 1.0f) << d;
}

TEST_F(BooleanSmall, OneClauseGivesThatClausesScorerUnwrapped) {
    const Searcher searcher = m_index.searcher();
    const SegmentReader& reader = searcher.segment_reader(0);
    const auto alone = scored(*MUST(term("c")->weight(ScoringContext::enabled(searcher))), reader);
    // The two lambdas have different types. The unary plus turns both into the same plain function
    // pointer type, without which the braced list could not be deduced.
    for (auto make : {+[] { return boolean(should(term("c"))); }, +[] { return boolean(must(term("c"))); }}) {
        const auto w = MUST(make()->weight(ScoringContext::enabled(searcher)));
        // as<TermScorer>() looks at the returned object itself, so a union or intersection wrapped
        // around a single child would fail here even though its documents and scores were right.
        EXPECT_NE(MUST(w->scorer(reader, 1.0f))->as<TermScorer>(), nullptr);
        EXPECT_EQ(scored(*w, reader), alone);
    }
    // The boost reaches the lone clause's scorer.
    const auto w = MUST(boolean(must(term("c")))->weight(ScoringContext::enabled(searcher)));
    std::unique_ptr<Scorer> s = MUST(w->scorer(reader, 2.0f));
    // The fresh scorer stands on document 2, the first one holding c, and the first entry of the
    // ordered map is the same document. Both sides therefore speak of one score, doubled by the
    // boost of 2.0.
    EXPECT_FLOAT_EQ(s->score(), 2.0f * alone.begin()->second);
}

TEST_F(BooleanSmall, AMustWordTheSegmentLacksMatchesNothingThereWithoutOpeningTheOthers) {
    const Searcher searcher = m_index.searcher();
    const SegmentReader& reader = searcher.segment_reader(0);
    struct Case {
        const char* name;
        std::unique_ptr<BooleanQuery> (*make)();
        // True when the scorer must be an EmptyScorer itself, which is stronger than merely
        // yielding no documents. That is expected only where a word required directly by a must
        // clause is absent. An absent word under should or must-not leaves the other clauses in
        // force.
        bool empty;
        std::vector<DocId> docs;
    };
    const Case cases[] = {
        {"absent must beside a present must", +[] { return boolean(must(term("a")), must(term("zz"))); }, true, {}},
        {"absent must first, with should and must-not",
         +[] { return boolean(must(term("zz")), should(term("b")), must_not(term("c")), must(term("a"))); }, true, {}},
        {"absent word only as should", +[] { return boolean(must(term("a")), should(term("zz"))); }, false,
         {0, 1, 4, 5}},
        {"absent word only as must-not", +[] { return boolean(must(term("a")), must_not(term("zz"))); }, false,
         {0, 1, 4, 5}},
        {"absent word inside a must sub-query of should clauses",
         +[] { return boolean(must(boolean(should(term("zz")), should(term("d")))), should(term("a"))); }, false,
         {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool scoring : {true, false}) {
            // With scoring off the context is built from the schema alone here, so these shapes
            // must also work when no searcher is supplied.
            const auto w = MUST(c.make()->weight(scoring ? ScoringContext::enabled(searcher)
                                                         : ScoringContext::disabled(searcher.schema())));
            std::unique_ptr<Scorer> s = MUST(w->scorer(reader, 1.0f));
            EXPECT_EQ(s->as<EmptyScorer>() != nullptr, c.empty);
            EXPECT_EQ(docs_no_score(*w, reader), c.docs);
            EXPECT_EQ(MUST(w->count(reader)), c.docs.size());
            if (scoring) { EXPECT_EQ(keys(scored(*w, reader)), c.docs); }
        }
    }
}

TEST_F(BooleanSmall, DisjunctionsOfFrequencyTermsBecomeATermList) {
    const Searcher searcher = m_index.searcher();
    const SegmentReader& reader = searcher.segment_reader(0);
    // complex_scorer is called directly because scorer() returns a finished scorer, which no
    // longer shows which plan was chosen. The cast to a reference throws if the weight is of
    // another type. The weight is destroyed when the lambda returns, so the plan must not depend
    // on it staying alive.
    auto plan_of = [&](const Query& q, const ScoringContext& context) {
        const auto w = MUST(q.weight(context));
        return MUST(dynamic_cast<const BooleanWeight&>(*w).complex_scorer(reader, 1.0f, ScoreMode::SumScore));
    };
    const auto enabled = ScoringContext::enabled(searcher);
    EXPECT_TRUE(plan_of(*boolean(should(term("a")), should(term("b"))), enabled).is_term_list());
    EXPECT_TRUE(plan_of(*boolean(should(term("a", kFlat)), should(term("b", kFlat))), enabled).is_term_list());
    // Docs-only postings, scoring disabled, a must clause or a non-term clause: the tree instead.
    EXPECT_FALSE(plan_of(*boolean(should(term("a", kPlain)), should(term("b", kPlain))), enabled).is_term_list());
    EXPECT_FALSE(plan_of(*boolean(should(term("a")), should(term("b"))),
                         ScoringContext::disabled(searcher.schema(), &searcher))
                     .is_term_list());
    // A must clause decides which documents match and the should side only adds to their scores,
    // so a bare list of terms could not express the query. The exclusion in the last check of this
    // test rules the list out for the same reason.
    EXPECT_FALSE(plan_of(*boolean(should(term("a")), must(term("b"))), enabled).is_term_list());
    EXPECT_FALSE(plan_of(*boolean(should(term("a")), should(boolean(should(term("b")), should(term("c"))))), enabled)
                     .is_term_list());
    // A nested boolean of one clause is that clause's term scorer, so the list stays one of terms.
    EXPECT_TRUE(plan_of(*boolean(should(term("a")), should(boolean(should(term("b"))))), enabled).is_term_list());
    EXPECT_FALSE(plan_of(*boolean(should(term("a")), should(term("b")), must_not(term("c"))), enabled).is_term_list());
}

TEST_F(BooleanSmall, ScorerUnionKeepsOneScorerAndUnwrapsFrequencyTerms) {
    const Searcher searcher = m_index.searcher();
    const SegmentReader& reader = searcher.segment_reader(0);
    auto scorer_of = [&](const char* word, Field field) {
        // The weight is a temporary that is gone at the end of this statement, so the scorer
        // handed back has to be usable without it.
        return MUST(MUST(term(word, field)->weight(ScoringContext::enabled(searcher)))->scorer(reader, 1.0f));
    };
    std::vector<std::unique_ptr<Scorer>> one;
    one.push_back(scorer_of("a", kBody));
    // The address is noted before ownership moves into the union. It is only compared afterwards,
    // and equality proves that a lone scorer is passed through as the same object rather than
    // rebuilt or wrapped.
    Scorer* raw = one.front().get();
    UnionPlan single = scorer_union(std::move(one), ScoreMode::SumScore);
    ASSERT_FALSE(single.is_term_list());
    EXPECT_EQ(std::get<std::unique_ptr<Scorer>>(single.plan).get(), raw);

    std::vector<std::unique_ptr<Scorer>> reading;
    reading.push_back(scorer_of("a", kBody));
    // The second term comes from another field. The list needs every scorer to be a term scorer
    // with frequencies, not all of them to share a field.
    reading.push_back(scorer_of("d", kFlat));
    UnionPlan list = scorer_union(std::move(reading), ScoreMode::SumScore);
    ASSERT_TRUE(list.is_term_list());
    EXPECT_EQ(std::get<std::vector<TermScorer>>(list.plan).size(), 2u);

    // One of them docs-only: a buffered union that keeps the term scorers by value.
    std::vector<std::unique_ptr<Scorer>> mixed;
    mixed.push_back(scorer_of("a", kBody));
    // A single docs-only scorer is enough to lose the term list for the whole union, even though
    // the other one has frequencies.
    mixed.push_back(scorer_of("d", kPlain));
    UnionPlan buffered = scorer_union(std::move(mixed), ScoreMode::UnitScore);
    ASSERT_FALSE(buffered.is_term_list());
    std::unique_ptr<Scorer> u = box_union_plan(std::move(buffered), ScoreMode::UnitScore);
    // The extra parentheses keep the comma between the template arguments from being read as a
    // separator of macro arguments.
    EXPECT_NE((u->as<BufferedUnionScorer<TermScorer, ScoreMode::UnitScore>>()), nullptr);
    EXPECT_EQ(u->count_including_deleted(), 5u);  // 0, 1, 4, 5, 6

    // Having at least one scorer is a precondition that ends the process when broken, so callers
    // must deal with the empty case before calling. The pattern is a regular expression, hence the
    // escaped parentheses.
    EXPECT_DEATH((void)scorer_union({}, ScoreMode::SumScore), "assertion failed: !scorers.is_empty\\(\\)");
}

TEST_F(BooleanSmall, ExplainSumsTheMatchingClausesAndRefusesNonMatches) {
    const Searcher searcher = m_index.searcher();
    const SegmentReader& reader = searcher.segment_reader(0);
    // The must-not clause never shows up among the details. Document 1 is "a" and yields one
    // detail, document 5 is "a b c" and yields two, and document 3 is "c", which fails the must
    // clause and gives an error instead of an explanation of zero.
    const auto q = boolean(must(term("a")), should(term("b")), must_not(term("d")));
    const auto w = MUST(q->weight(ScoringContext::enabled(searcher)));
    const Explanation e = MUST(w->explain(reader, 1));  // "a" only
    EXPECT_EQ(e.description(), "BooleanClause. sum of ...");
    // The explained value has to equal the score from normal matching exactly, with no tolerance.
    EXPECT_EQ(e.value(), scored(*w, reader).at(1));
    ASSERT_TRUE(e.details());
    ASSERT_EQ(e.details()->size(), 1u);
    EXPECT_EQ(e.details()->front(), MUST(MUST(term("a")->weight(ScoringContext::enabled(searcher)))->explain(reader, 1)));
    EXPECT_EQ(MUST(w->explain(reader, 5)).details()->size(), 2u);
    const auto miss = w->explain(reader, 3);
    ASSERT_FALSE(miss);
    EXPECT_EQ(miss.error().display(), "An invalid argument was passed: 'Document #(3) does not match'");
    const auto off = MUST(q->weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    // Without scoring, a matching document gets one fixed explanation of value 1.0, with no
    // breakdown by clause.
    EXPECT_EQ(MUST(off->explain(reader, 1)), Explanation("BooleanQuery with no scoring", 1.0f));
}

TEST(BooleanQuery, QueryTermsVisitEveryClauseInOrder) {
    const auto q = boolean(should(term("t1")), must_not(term("t2")), must(boolean(should(term("t3")))));
    std::vector<std::string> seen;
    // Terms arrive in the order the clauses were given, not grouped by kind. The excluded t2 is
    // reported like the others, and the nested query is entered at its own place. The flag is
    // false throughout because none of these term queries needs positions.
    q->query_terms([&](const Term& t, bool positions) {
        EXPECT_FALSE(positions);
        seen.emplace_back(t.value_bytes().begin(), t.value_bytes().end());
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"t1", "t2", "t3"}));
}

TEST(BooleanQuery, DebugTextAndCloneKeepTheClauses) {
    const auto q = boolean(should(term("a")), must_not(term("b")));
    // The inner text is taken from the term queries themselves, so this test fixes only the
    // wrapper's format and survives a change in how a term prints.
    const std::string a = term("a")->debug();
    const std::string b = term("b")->debug();
    EXPECT_EQ(q->debug(), "BooleanQuery { subqueries: [(Should, " + a + "), (MustNot, " + b + ")] }");
    const std::unique_ptr<Query> copy = q->box_clone();
    ASSERT_NE(copy->as<BooleanQuery>(), nullptr);
    EXPECT_EQ(copy->debug(), q->debug());
    EXPECT_EQ(boolean()->debug(), "BooleanQuery { subqueries: [] }");
}

TEST_F(BooleanSmall, AClauseErrorIsReturnedUnchanged) {
    const Searcher searcher = m_index.searcher();
    const auto q = boolean(should(term("a")), must(term("x", kUrl)));
    // The result is kept unopened because failure is expected. The error surfaces while the weight
    // is being built, before any segment is read, and the valid first clause does not hide it.
    const auto w = q->weight(ScoringContext::enabled(searcher));
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().display(), "Schema error: 'Field \"url\" is not indexed.'");
}

// ---- random trees against a set-algebra model ----

struct Node {
    std::string word;  // a leaf when non-empty
    // Meaningful only when word is empty. An empty list is then a boolean query without clauses,
    // which matches nothing, and not a leaf.
    std::vector<std::pair<Occur, Node>> clauses;
};

Node random_node(std::mt19937& rng, int depth) {
    // Depth bounds the recursion, and above the bottom about one node in three becomes a leaf
    // early. Words run from w0 to w13.
    if (depth == 0 || rng() % 3 == 0) return Node{"w" + std::to_string(rng() % 14), {}};
    Node n;
    const std::size_t k = rng() % 5;  // 0..4 clauses
    for (std::size_t i = 0; i < k; ++i) {
        // The cast needs the three kinds of clause to have the values 0, 1 and 2. Adding or
        // renumbering a kind would silently change what is generated.
        const auto occur = static_cast<Occur>(rng() % 3);
        n.clauses.emplace_back(occur, random_node(rng, depth - 1));
    }
    return n;
}

// Translates the tree node for node without simplifying it, so empty, single-clause and
// must-not-only queries reach the code under test just as they were drawn. All leaves go to the
// one given field.
std::unique_ptr<Query> to_query(const Node& n, Field field) {
    if (!n.word.empty()) return term(n.word, field);
    std::vector<QueryClause> clauses;
    for (const auto& [occur, child] : n.clauses) clauses.emplace_back(occur, to_query(child, field));
    return std::make_unique<BooleanQuery>(std::move(clauses));
}

// The documents of a node with their expected scores (sums in double).
std::map<DocId, double> model(const Node& n, const Searcher& searcher, const SegmentReader& reader, Field field) {
    std::map<DocId, double> out;
    if (!n.word.empty()) {
        // Leaf scores come from the term query itself, so the model checks only how clauses are
        // combined and cannot reveal an error in the scoring of a single term.
        const auto w = MUST(term(n.word, field)->weight(ScoringContext::enabled(searcher)));
        MUST(w->for_each(reader, [&](DocId d, Score s) { out[d] = s; }));
        return out;
    }
    if (n.clauses.size() == 1 && n.clauses[0].first != Occur::MustNot)
        return model(n.clauses[0].second, searcher, reader, field);
    // These names hide the helper functions should and must for the rest of this function.
    std::vector<std::map<DocId, double>> should, must;
    std::set<DocId> excluded;
    for (const auto& [occur, child] : n.clauses) {
        auto m = model(child, searcher, reader, field);
        if (occur == Occur::Should) should.push_back(std::move(m));
        if (occur == Occur::Must) must.push_back(std::move(m));
        if (occur == Occur::MustNot)
            for (const auto& [d, s] : m) excluded.insert(d);
    }
    if (!must.empty()) {
        // A match must be in every must clause, so the documents of the first one are the only
        // candidates. The inner loop goes over all must clauses, the first included, so its score
        // is added once there and not beforehand.
        for (const auto& [d, s] : must[0]) {
            double total = 0;
            bool all = true;
            for (const auto& m : must) {
                const auto it = m.find(d);
                if (it == m.end()) {
                    all = false;
                    break;
                }
                total += it->second;
            }
            if (!all || excluded.count(d)) continue;
            // By now the document is accepted. Should clauses can raise its total but neither
            // admit nor reject it.
            for (const auto& m : should)
                if (const auto it = m.find(d); it != m.end()) total += it->second;
            out[d] = total;
        }
    } else {
        // Without a must clause any should clause is enough. A new entry starts at zero, so a word
        // given in two should clauses counts twice. With only must-not clauses there is nothing to
        // loop over and the result stays empty.
        for (const auto& m : should)
            for (const auto& [d, s] : m)
                if (!excluded.count(d)) out[d] += s;
    }
    return out;
}

// The tolerance is absolute up to 1 and relative above it: 0.0001 for an expected score of 0.5,
// but 0.002 for one of 20. It absorbs the gap between sums kept in double here and float scores
// added in another order.
bool close(double a, double b) { return std::abs(a - b) <= 1e-4 * std::max(1.0, std::abs(b)); }

// The ordinary run takes the first 12 seeds, which hold each index shape (two segments, three, one with deletes)
// four times; the long run (QEL_TESTES_LONGOS=1) takes 40.
TEST(BooleanRandom, TreesMatchTheSetAlgebraModel) {
    const std::uint32_t seeds = qel::testes::rodadas(12u, 40u);
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // One generator feeds the documents, the deletes and then the trees, so an extra draw
        // anywhere changes everything that follows for that seed.
        std::mt19937 rng(seed);
        TestIndex index = TestIndex::in_memory();
        std::vector<std::optional<std::vector<DocId>>> deleted;
        const std::size_t segments = 1 + seed % 3;
        for (std::size_t s = 0; s < segments; ++s) {
            const std::size_t n = 50 + rng() % 1500;
            index.add_segment(random_docs(rng, n, 14, 2 + rng() % 12));
            std::vector<DocId> gone;
            if (seed % 3 == 0)
                for (DocId d = static_cast<DocId>(rng() % 5); d < n; d += 5) gone.push_back(d);
            // One entry is pushed for each segment, in the order the segments were added, because
            // the searcher pairs them by position. A segment without deletes is given as nullopt
            // and not as an empty list.
            deleted.push_back(gone.empty() ? std::nullopt : std::optional(gone));
        }
        const Searcher searcher = index.searcher(deleted);
        for (int t = 0; t < 12; ++t) {
            const Node tree = random_node(rng, 3);
            // Trees 3, 7 and 11 of each seed run on the field without frequencies, so the unions
            // that cannot become term lists are covered too.
            const Field field = t % 4 == 3 ? kPlain : kBody;
            const std::unique_ptr<Query> q = to_query(tree, field);
            SCOPED_TRACE(q->debug());
            const auto w = MUST(q->weight(ScoringContext::enabled(searcher)));
            const auto off = MUST(q->weight(ScoringContext::disabled(searcher.schema(), &searcher)));
            std::uint64_t alive_total = 0;
            for (std::uint32_t s = 0; s < searcher.segment_readers().size(); ++s) {
                const SegmentReader& reader = searcher.segment_reader(s);
                const auto expected = model(tree, searcher, reader, field);
                const auto got = scored(*w, reader);
                // Equal sizes, together with the check that each returned document is expected,
                // prove the two sets are the same without a second loop.
                ASSERT_EQ(got.size(), expected.size());
                for (const auto& [d, score] : got) {
                    ASSERT_TRUE(expected.count(d)) << d;
                    ASSERT_TRUE(close(score, expected.at(d))) << d << ": " << score << " vs " << expected.at(d);
                }
                std::vector<DocId> docs;
                for (const auto& [d, sc] : expected) docs.push_back(d);
                ASSERT_EQ(docs_no_score(*off, reader), docs);
                ASSERT_EQ(keys(scored(*off, reader)), docs);
                std::uint32_t alive = 0;
                // Both the model and the scores come from for_each, and deletes are not applied to
                // either. Only count leaves deleted documents out, so they are removed here before
                // comparing with it.
                for (DocId d : docs) alive += reader.is_deleted(d) ? 0 : 1;
                ASSERT_EQ(MUST(w->count(reader)), alive);
                alive_total += alive;
            }
            ASSERT_EQ(MUST(q->count(searcher)), alive_total);
        }
    }
}

// Top-k through the collector (block-max WAND for disjunctions of terms, the plain pruning loop otherwise)
// against every match scored and ranked. Scores may differ in the last bit between the two (terms summed in
// another order), so the sets are compared away from near ties at the cut. The ordinary run takes the first 8
// seeds, which hold each index shape (two segments; one; one with deletes) at least twice; the long run 20.
TEST(BooleanRandom, TopKEqualsExhaustiveTopKAsSets) {
    const std::uint32_t seeds = qel::testes::rodadas(8u, 20u);
    for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed * 7919);
        TestIndex index = TestIndex::in_memory();
        std::vector<std::optional<std::vector<DocId>>> deleted;
        for (std::size_t s = 0; s < 1 + seed % 2; ++s) {
            const std::size_t n = 500 + rng() % 3000;
            index.add_segment(random_docs(rng, n, 40, 2 + rng() % 60));
            std::vector<DocId> gone;
            if (seed % 4 == 0)
                for (DocId d = 0; d < n; d += 9) gone.push_back(d);
            deleted.push_back(gone.empty() ? std::nullopt : std::optional(gone));
        }
        const Searcher searcher = index.searcher(deleted);
        for (int t = 0; t < 6; ++t) {
            std::unique_ptr<Query> q;
            if (t < 4) {  // pure disjunctions of 2..5 terms: block-max WAND
                std::vector<QueryClause> clauses;
                const std::size_t n = 2 + rng() % 4;
                // Words are drawn with repetition, so the same term can appear in two clauses and
                // has to contribute to the score twice.
                for (std::size_t i = 0; i < n; ++i) clauses.push_back(should(term("w" + std::to_string(rng() % 40))));
                q = std::make_unique<BooleanQuery>(std::move(clauses));
            } else {
                q = to_query(random_node(rng, 2), kBody);
            }
            SCOPED_TRACE(q->debug());
            const auto w = MUST(q->weight(ScoringContext::enabled(searcher)));
            std::vector<ScoredDoc> all;
            for (std::uint32_t s = 0; s < searcher.segment_readers().size(); ++s) {
                const SegmentReader& reader = searcher.segment_reader(s);
                MUST(w->for_each(reader, [&](DocId d, Score score) {
                    // The collector must not return deleted documents, so the exhaustive list has
                    // to drop them before it is ranked.
                    if (!reader.is_deleted(d)) all.push_back({score, {s, d}});
                }));
            }
            std::sort(all.begin(), all.end(), ranks_before);
            for (const std::size_t k : {1, 10, 40}) {
                SCOPED_TRACE("k " + std::to_string(k));
                const auto top = MUST(searcher.search(*q, TopDocs(k)));
                // With fewer live matches than k, all of them are expected, down to none for a
                // tree that matches nothing.
                ASSERT_EQ(top.size(), std::min(k, all.size()));
                // Scores are compared by rank and not by document, so two nearly tied documents
                // that swap places do not fail the test.
                for (std::size_t i = 0; i < top.size(); ++i) ASSERT_TRUE(close(top[i].score, all[i].score)) << i;
                // When the scores on both sides of the cut are too close to tell apart, either
                // document may rightly take the last place. For k = 10 these are all[9] and
                // all[10]. Only the comparison of addresses is skipped; the scores have been
                // checked already. The size test comes first so that all[k] exists.
                if (top.size() == k && k < all.size() && close(all[k - 1].score, all[k].score)) continue;
                std::set<DocAddress> got, want;
                for (const auto& h : top) got.insert(h.address);
                for (std::size_t i = 0; i < top.size(); ++i) want.insert(all[i].address);
                ASSERT_EQ(got, want);
            }
        }
    }
}

}  // namespace
}  // namespace fendra
