// Phrase queries: exact phrases of two to four terms with gaps, against a model built from the documents' own
// words (matches, phrase counts and BM25 scores); two-term sloppy phrases against the model of their counting rule;
// the documented cases; slops and positions beyond 8 bits; the errors and the explanations.
#include "fendra/src/query/phrase_query/phrase_query.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>

#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/phrase_query/phrase_weight.hpp"
#include "fendra/tests/query/search_test_support.hpp"
#include "tests/comum/longo.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

std::vector<std::string> phrase_words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

PhraseTerms phrase_terms_at(std::initializer_list<std::pair<std::size_t, const char*>> list, Field field = kBody) {
    PhraseTerms out;
    for (const auto& [offset, word] : list) out.emplace_back(offset, Term::from_field_text(field, word));
    return out;
}

// Document -> score of every document the query matches in each segment, scoring enabled.
std::vector<std::map<DocId, float>> phrase_scored(const Searcher& searcher, const Query& q) {
    const auto w = MUST(q.weight(ScoringContext::enabled(searcher)));
    std::vector<std::map<DocId, float>> out;
    for (const auto& reader : searcher.segment_readers()) {
        auto& docs = out.emplace_back();
        MUST(w->for_each(*reader, [&](DocId d, Score s) { docs[d] = s; }));
    }
    return out;
}

// The documents of segment `segment` the query matches with scoring enabled.
std::set<DocId> scored_docs(const Searcher& searcher, const Query& q, std::size_t segment = 0) {
    const auto all = phrase_scored(searcher, q);
    std::set<DocId> out;
    for (const auto& [d, s] : all[segment]) out.insert(d);
    return out;
}

// The documents the query matches with scoring disabled.
std::vector<std::set<DocId>> phrase_unscored(const Searcher& searcher, const Query& q) {
    const auto w = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    std::vector<std::set<DocId>> out;
    for (const auto& reader : searcher.segment_readers()) {
        auto s = MUST(w->scorer(*reader, 1.0f));
        auto& docs = out.emplace_back();
        for (DocId d = s->doc(); d != kTerminated; d = s->advance()) {
            EXPECT_EQ(s->score(), 1.0f);
            docs.insert(d);
        }
    }
    return out;
}

// What the top-k loop reports to a collector of the best `k` (its threshold the k-th best score so far), and what
// the plain loop over advance and score reports to the same collector.
struct BothLoops {
    std::vector<std::pair<DocId, Score>> pruned, plain;
};
template <class WeightPtr, class Reader>
BothLoops both_loops(const WeightPtr& w, const Reader& reader, std::size_t k) {
    const auto collect = [k](std::vector<std::pair<DocId, Score>>& seen) {
        return [&seen, k](DocId d, Score s) {
            seen.emplace_back(d, s);
            std::vector<Score> scores;
            for (const auto& [doc, score] : seen) scores.push_back(score);
            std::sort(scores.rbegin(), scores.rend());
            return scores.size() < k ? -1.0f : scores[k - 1];
        };
    };
    BothLoops out;
    MUST(w->for_each_pruning(-1.0f, reader, collect(out.pruned)));
    auto scorer = MUST(w->scorer(reader, 1.0f));
    run_for_each_pruning(*scorer, -1.0f, collect(out.plain));
    return out;
}

TEST(PhraseQuery, TermsAreSortedByOffsetStably) {
    const PhraseQuery q(phrase_terms_at({{2, "c"}, {0, "a"}, {1, "b"}, {1, "bb"}}));
    std::vector<std::pair<std::size_t, std::string>> got;
    for (const auto& [offset, phrase_term] : q.phrase_terms())
        got.emplace_back(offset, std::string(phrase_term.value_bytes().begin(), phrase_term.value_bytes().end()));
    EXPECT_EQ(got, (std::vector<std::pair<std::size_t, std::string>>{{0, "a"}, {1, "b"}, {1, "bb"}, {2, "c"}}));
    std::vector<bool> needs;
    q.query_terms([&](const Term&, bool positions) { needs.push_back(positions); });
    EXPECT_EQ(needs, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(PhraseQuery::from_terms({Term::from_field_text(kBody, "a"), Term::from_field_text(kBody, "b")}, 3).debug(),
              "PhraseQuery { field: Field(0), phrase_terms: [(0, Term(field=0, type=Str, \"a\")), (1, Term(field=0, "
              "type=Str, \"b\"))], slop: 3 }");
}

// The position merges against the standard set intersection, over balanced lists (the bitmap, and the merge walk
// past its reach), empty ones, and lists of very different lengths (the look-up of the shorter one's values in the
// longer one), both ways round.
TEST(PhrasePositions, MergesEqualTheSetIntersection) {
    std::mt19937 rng(4);
    for (int round = 0; round < 400; ++round) {
        const auto list = [&](std::size_t n, std::uint32_t spread) {
            std::set<std::uint32_t> values;
            while (values.size() < n) values.insert(static_cast<std::uint32_t>(rng() % spread));
            return std::vector<std::uint32_t>(values.begin(), values.end());
        };
        const std::size_t a = rng() % 40, b = round % 2 ? rng() % 40 : 200 + rng() % 800;
        // Mostly positions of an ordinary document; now and then of one past the bitmap's reach.
        const std::uint32_t spread =
            round % 7 == 3 ? 250'000 + static_cast<std::uint32_t>(rng() % 100'000) : 1 + static_cast<std::uint32_t>(rng() % 2000);
        auto left = list(std::min<std::size_t>(a, spread), spread);
        const auto right = list(std::min<std::size_t>(b, spread), spread);
        std::vector<std::uint32_t> want;
        std::set_intersection(left.begin(), left.end(), right.begin(), right.end(), std::back_inserter(want));
        ASSERT_EQ(count_equal_positions(left, right), want.size());
        ASSERT_EQ(count_equal_positions(right, left), want.size());
        ASSERT_EQ(intersect_positions_in_place(left, right), want.size());
        ASSERT_EQ(left, want);
    }
}

TEST(PhraseQueryDeathTest, PreconditionsStop) {
    EXPECT_DEATH(PhraseQuery(phrase_terms_at({{0, "a"}})), "A phrase query is required to have strictly more than one term.");
    PhraseTerms mixed = phrase_terms_at({{0, "a"}});
    mixed.emplace_back(1, Term::from_field_text(kPlain, "b"));
    EXPECT_DEATH(PhraseQuery(std::move(mixed)), "All terms from a phrase query must belong to the same field");
}

TEST(PhraseQuery, DocumentedCases) {
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a b", "0"}, {"b a", "1"}, {"a b a b", "2"}, {"a x b", "3"}, {"b", "4"}});
    const Searcher searcher = index.searcher();
    struct Case {
        const char* name;
        PhraseTerms terms;
        std::uint32_t slop;
        std::set<DocId> want;
    };
    const Case cases[] = {
        {"exact a b", phrase_terms_at({{0, "a"}, {1, "b"}}), 0, {0, 2}},
        {"b a is not a b", phrase_terms_at({{0, "b"}, {1, "a"}}), 0, {1, 2}},
        {"slop 1: b a, a x b", phrase_terms_at({{0, "a"}, {1, "b"}}), 1, {0, 2, 3}},
        {"slop 2 takes b a too", phrase_terms_at({{0, "a"}, {1, "b"}}), 2, {0, 1, 2, 3}},
        {"offsets with a gap", phrase_terms_at({{0, "a"}, {2, "b"}}), 0, {3}},
        {"a term absent", phrase_terms_at({{0, "a"}, {1, "zzz"}}), 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PhraseQuery q(c.terms, c.slop);
        EXPECT_EQ(phrase_unscored(searcher, q)[0], c.want);
        EXPECT_EQ(scored_docs(searcher, q), c.want);
        EXPECT_EQ(MUST(q.count(searcher)), c.want.size());
    }
    // "a b a b": two occurrences.
    const PhraseQuery ab(phrase_terms_at({{0, "a"}, {1, "b"}}));
    const auto w = MUST(ab.weight(ScoringContext::enabled(searcher)));
    const auto& weight = dynamic_cast<const PhraseWeight&>(*w);
    auto s = MUST(weight.phrase_scorer(*searcher.segment_readers()[0], 1.0f));
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->seek(2), 2u);
    EXPECT_EQ(s->phrase_count(), 2u);
    // A segment without one of the terms gets the empty scorer, no phrase scorer at all.
    const PhraseQuery absent(phrase_terms_at({{0, "a"}, {1, "zzz"}}));
    const auto aw = MUST(absent.weight(ScoringContext::enabled(searcher)));
    EXPECT_FALSE(MUST(dynamic_cast<const PhraseWeight&>(*aw).phrase_scorer(*searcher.segment_readers()[0], 1.0f)));
    auto empty = MUST(aw->scorer(*searcher.segment_readers()[0], 1.0f));
    EXPECT_NE(empty->as<EmptyScorer>(), nullptr);
}

TEST(PhraseQuery, TwoTermSlopCountsEachLeftPositionOnce) {
    // a at 0 and 1, b at 1... as a sentence: "a a b b" -> a: 0, 1 and b: 2, 3; shifted a: 1, 2 and b: 2, 3.
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a a b b", "0"}});
    const Searcher searcher = index.searcher();
    const PhraseQuery q(phrase_terms_at({{0, "a"}, {1, "b"}}), 5);
    const auto w = MUST(q.weight(ScoringContext::enabled(searcher)));
    auto s = MUST(dynamic_cast<const PhraseWeight&>(*w).phrase_scorer(*searcher.segment_readers()[0], 1.0f));
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->doc(), 0u);
    // L = [1, 2], R = [2, 3]: the first match moves the left walk past 2, so one match.
    EXPECT_EQ(s->phrase_count(), 1u);
}

// A document whose words stand hundreds of positions apart: slops and accumulated slops above 255 are compared in
// full (a byte would wrap 399 to 143 and let slop 600 match).
TEST(PhraseQuery, SlopsAndPositionsAreNotNarrowedToABytes) {
    std::string text = "a";
    for (int i = 1; i < 400; ++i) text += " x";
    text += " b";
    for (int i = 401; i < 800; ++i) text += " x";
    text += " c";
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{text, "0"}, {"a b c", "1"}});
    const Searcher searcher = index.searcher();
    struct Case {
        PhraseTerms terms;
        std::uint32_t slop;
        std::set<DocId> want;
    };
    const Case cases[] = {
        {phrase_terms_at({{0, "a"}, {1, "b"}}), 398, {1}},
        {phrase_terms_at({{0, "a"}, {1, "b"}}), 399, {0, 1}},
        // c stands 800 after a; shifted by their offsets they are 799 apart.
        {phrase_terms_at({{0, "a"}, {1, "c"}}), 799, {0, 1}},
        {phrase_terms_at({{0, "a"}, {1, "c"}}), 798, {1}},
        // Three terms: a and b meet with slop 399, then c is 399 from b: 798 in all.
        {phrase_terms_at({{0, "a"}, {1, "b"}, {2, "c"}}), 600, {1}},
        {phrase_terms_at({{0, "a"}, {1, "b"}, {2, "c"}}), 797, {1}},
        {phrase_terms_at({{0, "a"}, {1, "b"}, {2, "c"}}), 798, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.terms.size()) + " terms, slop " + std::to_string(c.slop));
        const PhraseQuery q(c.terms, c.slop);
        EXPECT_EQ(scored_docs(searcher, q), c.want);
        // Counting without scores agrees with the phrase_scored search.
        EXPECT_EQ(phrase_unscored(searcher, q)[0], c.want);
    }
}

TEST(PhraseQuery, TwoTermPhrasesCountPositionsFarIntoLongDocuments) {
    // Documents of 300,000 words. An exact phrase of two terms may count by looking positions up in a table of 2^18
    // places, where 10 + 1 + 2^18 falls on 11, just after the a at 10: neither may count as "a b". The first
    // document holds a b once below that (at 100) and its b list runs past the table; the second holds a b twice,
    // both past it.
    const auto long_text = [](std::initializer_list<std::pair<std::uint32_t, const char*>> at) {
        std::vector<std::string> words(300000, "x");
        for (const auto& [p, w] : at) words[p] = w;
        std::string text;
        for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
        return text;
    };
    const std::uint32_t far = 10 + 1 + (1u << 18);
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{long_text({{10, "a"}, {20, "a"}, {30, "a"}, {100, "a"}, {101, "b"}, {far, "b"}}), "0"},
                       {long_text({{280000, "a"}, {280001, "b"}, {290000, "a"}, {290001, "b"}, {far, "b"}}), "1"},
                       {"b a", "2"}});
    const Searcher searcher = index.searcher();
    const PhraseQuery ab(phrase_terms_at({{0, "a"}, {1, "b"}}));
    EXPECT_EQ(scored_docs(searcher, ab), (std::set<DocId>{0, 1}));
    EXPECT_EQ(phrase_unscored(searcher, ab)[0], (std::set<DocId>{0, 1}));
    const auto w = MUST(ab.weight(ScoringContext::enabled(searcher)));
    auto s = MUST(dynamic_cast<const PhraseWeight&>(*w).phrase_scorer(*searcher.segment_readers()[0], 1.0f));
    ASSERT_TRUE(s.has_value());
    ASSERT_EQ(s->doc(), 0u);
    EXPECT_EQ(s->phrase_count(), 1u);
    // The phrase-prefix form reads the lists of a match counted without them.
    EXPECT_EQ(std::vector<std::uint32_t>(s->intersection_positions().begin(), s->intersection_positions().end()),
              std::vector<std::uint32_t>{101});
    ASSERT_EQ(s->advance(), 1u);
    EXPECT_EQ(s->phrase_count(), 2u);
}

// Positions of every word of every document, from the documents themselves.
using Positions = std::map<std::string, std::vector<std::uint32_t>>;
Positions positions_of(const std::string& body) {
    Positions out;
    const auto words = phrase_words_of(body);
    for (std::uint32_t p = 0; p < words.size(); ++p) out[words[p]].push_back(p);
    return out;
}

TEST(PhraseQuery, ExactAndTwoTermSloppyPhrasesEqualTheModel) {
    std::mt19937 rng(5);
    TestIndex index = TestIndex::in_memory();
    std::vector<std::vector<TestDoc>> segments{random_docs(rng, 400, 6, 40), random_docs(rng, 150, 6, 12)};
    for (const auto& docs : segments) index.add_segment(docs);
    const Searcher searcher = index.searcher();
    const std::uint64_t total_docs = 550;
    // 30 rounds in the ordinary run (phrases of two, three and four terms, every slop of a two-term phrase among
    // them), 120 in the long one (QEL_TESTES_LONGOS=1).
    const int rounds = qel::testes::rodadas(30, 120);
    for (int round = 0; round < rounds; ++round) {
        const std::size_t n = 2 + rng() % 3;
        PhraseTerms terms;
        std::vector<std::pair<std::size_t, std::string>> plain;
        std::size_t offset = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string w = "w" + std::to_string(rng() % 6);
            terms.emplace_back(offset, Term::from_field_text(kBody, w));
            plain.emplace_back(offset, w);
            offset += 1 + (rng() % 4 == 0 ? 1 : 0);
        }
        const std::uint32_t slop = n == 2 ? static_cast<std::uint32_t>(rng() % 4) : 0;
        SCOPED_TRACE("round " + std::to_string(round) + " slop " + std::to_string(slop));
        const PhraseQuery q(terms, slop);
        const auto got = phrase_scored(searcher, q);
        const auto got_unscored = phrase_unscored(searcher, q);
        // Statistics over both segments, then the count each document's phrase has.
        std::vector<Term> plain_terms;
        for (const auto& [o, t] : terms) plain_terms.push_back(t);
        const Bm25Weight bm25 = MUST(Bm25Weight::for_terms(searcher, plain_terms));
        for (std::size_t s = 0; s < segments.size(); ++s) {
            // The intersection orders the terms by their document frequency in the segment (stably).
            std::map<std::string, std::uint32_t> doc_freq;
            for (const TestDoc& d : segments[s])
                for (const auto& [w, p] : positions_of(d.body)) ++doc_freq[w];
            std::vector<std::size_t> order(n);
            for (std::size_t k = 0; k < n; ++k) order[k] = k;
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return doc_freq[plain[a].second] < doc_freq[plain[b].second]; });
            const std::size_t max_offset = plain.back().first;
            std::map<DocId, float> want;
            for (DocId id = 0; id < segments[s].size(); ++id) {
                const Positions pos = positions_of(segments[s][id].body);
                std::vector<std::vector<std::uint32_t>> shifted(n);
                bool all = true;
                for (std::size_t k = 0; k < n; ++k) {
                    const auto it = pos.find(plain[order[k]].second);
                    if (it == pos.end()) {
                        all = false;
                        break;
                    }
                    for (const std::uint32_t p : it->second)
                        shifted[k].push_back(p + static_cast<std::uint32_t>(max_offset - plain[order[k]].first));
                }
                if (!all) continue;
                std::uint32_t count = 0;
                if (slop == 0) {
                    // Exact: the starting points every term's shifted list holds.
                    std::vector<std::uint32_t> common = shifted[0];
                    for (std::size_t k = 1; k < n; ++k) {
                        std::vector<std::uint32_t> both;
                        std::set_intersection(common.begin(), common.end(), shifted[k].begin(), shifted[k].end(),
                                              std::back_inserter(both));
                        common = std::move(both);
                    }
                    count = static_cast<std::uint32_t>(common.size());
                } else {
                    // Two terms: each match moves the left walk past the right position used.
                    const auto& l = shifted[0];
                    const auto& r = shifted[1];
                    std::size_t i = 0, j = 0;
                    while (i < l.size() && j < r.size()) {
                        const std::uint32_t dist = l[i] < r[j] ? r[j] - l[i] : l[i] - r[j];
                        if (dist <= slop) {
                            ++count;
                            ++i;
                            while (i < l.size() && l[i] <= r[j]) ++i;
                            ++j;
                        } else if (l[i] < r[j]) {
                            ++i;
                        } else {
                            ++j;
                        }
                    }
                }
                if (count == 0) continue;
                const std::uint8_t norm = fieldnorm_to_id(static_cast<std::uint32_t>(phrase_words_of(segments[s][id].body).size()));
                want[id] = bm25.score(norm, count);
            }
            ASSERT_EQ(got[s], want) << "segment " << s;
            std::set<DocId> want_docs;
            for (const auto& [d, score] : want) want_docs.insert(d);
            ASSERT_EQ(got_unscored[s], want_docs);
        }
    }
    (void)total_docs;
}

// The phrase weight's own top-k loop skips documents whose best possible score cannot pass; it must report the same
// documents, with the same scores and thresholds, as the plain loop over the scorer.
TEST(PhraseQuery, PruningReportsWhatThePlainLoopReports) {
    std::mt19937 rng(21);
    TestIndex index = TestIndex::in_memory();
    index.add_segment(random_docs(rng, 600, 5, 60));
    index.add_segment(random_docs(rng, 200, 5, 10));
    const Searcher searcher = index.searcher();
    for (int round = 0; round < 40; ++round) {
        const std::size_t n = 2 + rng() % 2;
        PhraseTerms terms;
        for (std::size_t k = 0; k < n; ++k) terms.emplace_back(k, Term::from_field_text(kBody, "w" + std::to_string(rng() % 5)));
        const std::uint32_t slop = rng() % 3 == 0 ? 2 : 0;
        SCOPED_TRACE("round " + std::to_string(round));
        const PhraseQuery q(terms, slop);
        const auto w = MUST(q.weight(ScoringContext::enabled(searcher)));
        for (const auto& reader : searcher.segment_readers()) {
            const auto loops = both_loops(w, *reader, 3);
            ASSERT_EQ(loops.pruned, loops.plain);
        }
    }
}

// Pre-tokenized text may put its tokens in any order. Lists whose positions go back (each position used once) are
// counted by the walk (count_equal_positions), by the top-k loop as by the plain one, though the top-k loop counts
// most documents without checking the order.
TEST(PhraseQuery, ListsOutOfOrderCountAsThePlainLoopCountsThem) {
    std::mt19937 rng(77);
    TestIndex index = TestIndex::in_memory();
    std::vector<Document> docs;
    for (int d = 0; d < 300; ++d) {
        // Positions 0..n-1, each once, with some neighbours swapped and some stretches reversed.
        const std::size_t n = 5 + rng() % 60;
        std::vector<std::uint64_t> order(n);
        std::iota(order.begin(), order.end(), std::uint64_t{0});
        for (std::size_t i = 0; i + 1 < n; ++i)
            if (rng() % 6 == 0) std::swap(order[i], order[i + 1]);
        if (rng() % 4 == 0) std::reverse(order.begin() + static_cast<std::ptrdiff_t>(n / 3), order.end());
        PreTokenizedString value;
        for (const std::uint64_t position : order) {
            Token token;
            token.text = rng() % 3 == 0 ? "a" : (rng() % 2 == 0 ? "b" : "x");
            token.position = position;
            value.tokens.push_back(std::move(token));
        }
        Document doc;
        doc.add(kBody, OwnedValue(std::move(value)));
        doc.add_text(kUrl, std::to_string(d));
        docs.push_back(std::move(doc));
    }
    index.add_documents(std::move(docs));
    const Searcher searcher = index.searcher();
    for (const auto& terms : {phrase_terms_at({{0, "a"}, {1, "b"}}), phrase_terms_at({{0, "b"}, {1, "a"}}),
                              phrase_terms_at({{0, "a"}, {1, "x"}})}) {
        const PhraseQuery q(terms);
        const auto w = MUST(q.weight(ScoringContext::enabled(searcher)));
        for (const auto& reader : searcher.segment_readers()) {
            for (const std::size_t k : {1u, 3u, 10u}) {
                SCOPED_TRACE("best " + std::to_string(k));
                const auto loops = both_loops(w, *reader, k);
                ASSERT_EQ(loops.pruned, loops.plain);
                EXPECT_FALSE(loops.plain.empty());
            }
        }
    }
}

// Pre-tokenized text may also give one word the same position twice. The count is the walk's (both lists advance
// on each equal pair), so it never passes the fewer positions of the two words, which the top-k loop takes as the
// most a document can hold: both loops report the same documents with the count of the walk. The documents with
// repeats come after many with one occurrence each, so a top-k loop that trusted a larger count skips them.
TEST(PhraseQuery, RepeatedPositionsCountAsTheWalkAndPruneAsThePlainLoop) {
    std::mt19937 rng(78);
    TestIndex index = TestIndex::in_memory();
    std::vector<Document> docs;
    // Per document, the (shifted) positions of "a" and "b" for the phrase "a b", kept for the model.
    std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> lists;
    for (int d = 0; d < 240; ++d) {
        const bool repeats = d >= 200;
        PreTokenizedString value;
        std::vector<std::uint32_t> a, b;
        const auto add = [&](const char* text, std::uint64_t position) {
            Token token;
            token.text = text;
            token.position = position;
            value.tokens.push_back(std::move(token));
            if (text[0] == 'a') a.push_back(static_cast<std::uint32_t>(position + 1));
            if (text[0] == 'b') b.push_back(static_cast<std::uint32_t>(position));
        };
        // Twelve slots of three positions; "a b" once in the first, then words or repeats of one position.
        add("a", 0);
        add("b", 1);
        for (std::uint64_t slot = 1; slot < 12; ++slot) {
            const std::uint64_t p = slot * 3;
            const auto r = rng() % 4;
            const int times = repeats ? 1 + static_cast<int>(rng() % 3) : 1;
            if (r == 0) {
                for (int t = 0; t < times; ++t) add("a", p);
                add("b", p + 1);
            } else if (r == 1) {
                add("a", p);
                for (int t = 0; t < times; ++t) add("b", p + 1);
            } else {
                // "b" is the more frequent word: it is the list the other one is counted against.
                for (int t = 0; t < times; ++t) add(r == 2 ? "b" : "x", p + 2);
            }
        }
        Document doc;
        doc.add(kBody, OwnedValue(std::move(value)));
        doc.add_text(kUrl, std::to_string(d));
        docs.push_back(std::move(doc));
        lists.emplace_back(std::move(a), std::move(b));
    }
    index.add_documents(std::move(docs));
    const Searcher searcher = index.searcher();
    const PhraseQuery q(phrase_terms_at({{0, "a"}, {1, "b"}}));
    const auto w = MUST(q.weight(ScoringContext::enabled(searcher)));
    const auto& reader = *searcher.segment_readers().at(0);

    // The walk over both sorted lists pairs min(repeats in a, repeats in b) of each position.
    auto scorer = MUST(dynamic_cast<const PhraseWeight&>(*w).phrase_scorer(reader, 1.0f));
    ASSERT_TRUE(scorer.has_value());
    for (DocId d = 0; d < lists.size(); ++d) {
        auto& [a, b] = lists[d];
        std::vector<std::uint32_t> both;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
        ASSERT_EQ(scorer->seek(d), d);
        ASSERT_EQ(scorer->phrase_count(), both.size()) << "document " << d;
    }

    for (const std::size_t k : {1u, 3u, 10u}) {
        SCOPED_TRACE("best " + std::to_string(k));
        const auto loops = both_loops(w, reader, k);
        ASSERT_EQ(loops.pruned, loops.plain);
    }
}

TEST(PhraseQuery, SloppyPhrasesOfThreeTermsHoldTheirExactMatches) {
    std::mt19937 rng(9);
    TestIndex index = TestIndex::in_memory();
    const auto docs = random_docs(rng, 300, 5, 30);
    index.add_segment(docs);
    const Searcher searcher = index.searcher();
    // 15 rounds in the ordinary run, 60 in the long one (QEL_TESTES_LONGOS=1).
    const int rounds = qel::testes::rodadas(15, 60);
    for (int round = 0; round < rounds; ++round) {
        PhraseTerms terms;
        for (std::size_t k = 0; k < 3; ++k) terms.emplace_back(k, Term::from_field_text(kBody, "w" + std::to_string(rng() % 5)));
        const auto exact = phrase_unscored(searcher, PhraseQuery(terms, 0))[0];
        std::set<DocId> previous = exact;
        for (const std::uint32_t slop : {1u, 2u, 4u, 8u}) {
            SCOPED_TRACE("round " + std::to_string(round) + " slop " + std::to_string(slop));
            const auto sloppy = phrase_unscored(searcher, PhraseQuery(terms, slop))[0];
            // Every exact match matches with any slop, and a sloppy match holds all three terms.
            EXPECT_TRUE(std::includes(sloppy.begin(), sloppy.end(), exact.begin(), exact.end()));
            for (const DocId d : sloppy) {
                const Positions pos = positions_of(docs[d].body);
                for (const auto& [o, t] : terms)
                    EXPECT_TRUE(pos.contains(std::string(t.value_bytes().begin(), t.value_bytes().end())));
            }
            EXPECT_EQ(scored_docs(searcher, PhraseQuery(terms, slop)), sloppy);
            previous = sloppy;
        }
    }
}

TEST(PhraseQuery, ErrorsAndExplanations) {
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a b c", "0"}, {"c b a", "1"}});
    const Searcher searcher = index.searcher();
    for (const Field f : {kPlain, kFlat}) {
        SCOPED_TRACE(f.id);
        const PhraseQuery q(phrase_terms_at({{0, "a"}, {1, "b"}}, f));
        const auto w = q.weight(ScoringContext::enabled(searcher));
        ASSERT_FALSE(w.has_value());
        const std::string name = f == kPlain ? "plain" : "flat";
        EXPECT_EQ(w.error().display(),
                  "Schema error: 'Applied phrase query on field \"" + name + "\", which does not have positions indexed'");
    }
    const PhraseQuery q(phrase_terms_at({{0, "a"}, {1, "b"}}));
    const auto w = MUST(q.weight(ScoringContext::enabled(searcher)));
    const SegmentReader& reader = *searcher.segment_readers()[0];
    const Explanation e = MUST(w->explain(reader, 0));
    EXPECT_EQ(e.description(), "Phrase Scorer");
    ASSERT_TRUE(e.details().has_value());
    ASSERT_EQ(e.details()->size(), 1u);
    const Explanation& bm25 = e.details()->front();
    EXPECT_EQ(bm25.description(), "TermQuery, product of...");
    EXPECT_EQ(bm25.value(), e.value());
    EXPECT_EQ(phrase_scored(searcher, q)[0].at(0), e.value());
    const auto miss = w->explain(reader, 1);
    ASSERT_FALSE(miss.has_value());
    EXPECT_EQ(miss.error().display(), "An invalid argument was passed: 'Document #(1) does not match'");
    // Without scoring: "Phrase Scorer" of 1 with no detail.
    const auto unscored_weight = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    const Explanation plain = MUST(unscored_weight->explain(reader, 0));
    EXPECT_EQ(plain.value(), 1.0f);
    EXPECT_FALSE(plain.details().has_value());
}

}  // namespace
}  // namespace fendra
