// Phrase-prefix queries: one fixed word and several, against a model built from the documents' own words; the cap
// on expansions per segment; a prefix alone as a limited term range; prefix_end; counts, scores and explanations.
#include "fendra/src/query/phrase_prefix_query/phrase_prefix_query.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>

#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/phrase_prefix_query/phrase_prefix_weight.hpp"
#include "fendra/src/query/prefix_end.hpp"
#include "fendra/tests/query/search_test_support.hpp"
#include "tests/comum/longo.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// Splits on runs of whitespace, and empty text gives no words. The model test takes a word's index
// here as its position, so the bodies it is used on must split the same way in the index.
std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Offsets are given explicitly so that a case can leave a gap or list its terms out of order. All
// the terms go to one field; a phrase of mixed fields has to be put together by hand.
PhraseTerms terms_at(std::initializer_list<std::pair<std::size_t, std::string>> list, Field field = kBody) {
    PhraseTerms out;
    for (const auto& [offset, word] : list) out.emplace_back(offset, Term::from_field_text(field, word));
    return out;
}

// Collects matches through for_each with scoring on. Document ids restart in every segment, so
// each segment has its own map, added even when nothing matches; the index in the result is thus
// the segment's ordinal.
std::vector<std::map<DocId, float>> scored_per_segment(const Searcher& searcher, const Query& q) {
    const auto w = MUST(q.weight(ScoringContext::enabled(searcher)));
    std::vector<std::map<DocId, float>> out;
    for (const auto& reader : searcher.segment_readers()) {
        auto& docs = out.emplace_back();
        MUST(w->for_each(*reader, [&](DocId d, Score s) { docs[d] = s; }));
    }
    return out;
}

// Reaches the same matches by another path: scoring is off and the scorer is stepped by hand. The
// loop reads doc() before the first advance because a new scorer already stands on its first
// match; advancing first would lose it.
std::vector<std::set<DocId>> unscored(const Searcher& searcher, const Query& q) {
    const auto w = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    std::vector<std::set<DocId>> out;
    for (const auto& reader : searcher.segment_readers()) {
        auto s = MUST(w->scorer(*reader, 1.0f));
        auto& docs = out.emplace_back();
        for (DocId d = s->doc(); d != kTerminated; d = s->advance()) docs.insert(d);
    }
    return out;
}

TEST(PrefixEnd, IsTheFirstStringPastThePrefix) {
    struct Case {
        std::vector<std::uint8_t> prefix;
        std::optional<std::vector<std::uint8_t>> end;
    };
    // The end is found by dropping trailing 0xFF bytes and adding one to the last byte left: 61 62
    // FF becomes 61 63. When no byte is left, as for FF FF or the empty prefix, there is no upper
    // bound and the result is nullopt.
    const Case cases[] = {
        {{0x61, 0x62, 0xFF}, std::vector<std::uint8_t>{0x61, 0x63}},
        {{0x61, 0xFF}, std::vector<std::uint8_t>{0x62}},
        {{0x61}, std::vector<std::uint8_t>{0x62}},
        {{0x61, 0xFE}, std::vector<std::uint8_t>{0x61, 0xFF}},
        {{0xFF, 0xFF}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(prefix_end(c.prefix), c.end);
}

TEST(PhrasePrefixQuery, TheLastTermIsThePrefix) {
    // The terms are given in reverse on purpose: the offset decides which one is the prefix, not
    // the place in the list.
    const PhrasePrefixQuery q(terms_at({{1, "b"}, {0, "a"}}));
    ASSERT_EQ(q.phrase_terms().size(), 1u);
    EXPECT_EQ(q.phrase_terms()[0].second, Term::from_field_text(kBody, "a"));
    EXPECT_EQ(q.prefix().second, Term::from_field_text(kBody, "b"));
    EXPECT_EQ(q.prefix().first, 1u);
    // The default cap, which the expansion test below relies on when it expects exactly 50
    // documents.
    EXPECT_EQ(q.max_expansions(), 50u);
    std::vector<Term> visited;
    // Only the fixed word is visited. The prefix stands for whatever words a segment holds, so it
    // is not reported as a term.
    q.query_terms([&](const Term& t, bool positions) {
        EXPECT_TRUE(positions);
        visited.push_back(t);
    });
    EXPECT_EQ(visited, (std::vector<Term>{Term::from_field_text(kBody, "a")}));
    EXPECT_EQ(q.debug(),
              "PhrasePrefixQuery { field: Field(0), phrase_terms: [(0, Term(field=0, type=Str, \"a\"))], prefix: (1, "
              "Term(field=0, type=Str, \"b\")), max_expansions: 50 }");
}

TEST(PhrasePrefixQueryDeathTest, PreconditionsStop) {
    EXPECT_DEATH(PhrasePrefixQuery(PhraseTerms{}), "A phrase prefix query is required to have at least one term.");
    PhraseTerms mixed = terms_at({{0, "a"}});
    // Added by hand because terms_at puts all its terms in a single field.
    mixed.emplace_back(1, Term::from_field_text(kPlain, "b"));
    EXPECT_DEATH(PhrasePrefixQuery(std::move(mixed)), "All terms from a phrase query must belong to the same field");
}

TEST(PhrasePrefixQuery, DocumentedCases) {
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a ba", "0"}, {"a xb ba", "1"}, {"ba a", "2"}, {"a b c bz", "3"}, {"a bc a bd", "4"},
                       {"x a bq", "5"}});
    const Searcher searcher = index.searcher();
    struct Case {
        const char* name;
        PhraseTerms terms;
        std::set<DocId> want;
    };
    // The prefix matches the bare word too, so "a b c bz" counts for a, b*. "a xb ba" fails that
    // case because xb stands between, but matches once the prefix is moved to offset 2. "ba a" has
    // both words in the wrong order and matches none of the cases.
    const Case cases[] = {
        {"one fixed word", terms_at({{0, "a"}, {1, "b"}}), {0, 3, 4, 5}},
        {"two fixed words", terms_at({{0, "a"}, {1, "b"}, {2, "c"}}), {3}},
        {"two fixed words, prefix b", terms_at({{0, "x"}, {1, "a"}, {2, "b"}}), {5}},
        {"a gap before the prefix", terms_at({{0, "a"}, {2, "b"}}), {1}},
        {"no expansion", terms_at({{0, "a"}, {1, "q"}}), {}},
        {"a fixed word absent", terms_at({{0, "zzz"}, {1, "b"}}), {}},
    };
    // Each case goes through three paths, the hand-stepped scorer, for_each with scores, and
    // count, which must agree on the same documents.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PhrasePrefixQuery q(c.terms);
        EXPECT_EQ(unscored(searcher, q)[0], c.want);
        const auto with_scores = scored_per_segment(searcher, q);
        std::set<DocId> docs;
        for (const auto& [d, s] : with_scores[0]) docs.insert(d);
        EXPECT_EQ(docs, c.want);
        EXPECT_EQ(MUST(q.count(searcher)), c.want.size());
    }
    // One fixed word scores 1.0; two occurrences of "a b..." in document 4 count 2.
    const PhrasePrefixQuery single(terms_at({{0, "a"}, {1, "b"}}));
    const auto single_scores = scored_per_segment(searcher, single);
    for (const auto& [d, s] : single_scores[0]) EXPECT_EQ(s, 1.0f) << d;
    const auto w = MUST(single.weight(ScoringContext::enabled(searcher)));
    // The phrase count is read from the concrete scorer, so the weight is cast to its own type; a
    // cast to the wrong type would throw. The optional is checked before use.
    auto s = MUST(dynamic_cast<const PhrasePrefixWeight&>(*w).phrase_prefix_scorer(*searcher.segment_readers()[0], 1.0f));
    ASSERT_TRUE(s.has_value());
    // The count belongs to the current document, so the scorer is moved there first. In "a bc a
    // bd" the phrase starts at words 0 and 2, hence 2.
    ASSERT_EQ(s->seek(4), 4u);
    EXPECT_EQ(s->phrase_count(), 2u);
}

TEST(PhrasePrefixQuery, OnlyTheFirstExpansionsInByteOrderTakePart) {
    std::vector<TestDoc> docs;
    // Starting at 100 keeps every number at three digits, so byte order equals numeric order and
    // document i holds the i-th expansion. With plain numbers w10 would sort before w2, and the
    // first 50 words would not be documents 0 to 49.
    for (int i = 0; i < 60; ++i) docs.push_back({"x w" + std::to_string(100 + i), std::to_string(i)});
    TestIndex index = TestIndex::in_memory();
    index.add_segment(docs);
    index.add_segment({docs[55], docs[59]});  // the second segment's dictionary has only two such words
    const Searcher searcher = index.searcher();
    const PhrasePrefixQuery q(terms_at({{0, "x"}, {1, "w"}}));
    std::set<DocId> first50;
    for (DocId d = 0; d < 50; ++d) first50.insert(d);
    const auto got = unscored(searcher, q);
    EXPECT_EQ(got[0], first50);
    // These words, w155 and w159, fall outside the first segment's 50 but match here, because the
    // cap counts within each segment's own dictionary.
    EXPECT_EQ(got[1], (std::set<DocId>{0, 1}));
    // The cap is changed on a copy, so q keeps its default.
    PhrasePrefixQuery wider = q;
    wider.set_max_expansions(55);
    EXPECT_EQ(unscored(searcher, wider)[0].size(), 55u);

    // The prefix alone: a term range from the prefix to prefix_end, limited likewise.
    const PhrasePrefixQuery alone(terms_at({{0, "w1"}}));
    // All 60 words begin with w1, so the cap alone decides and the result is the same 50 documents
    // as with the fixed word.
    const auto alone_docs = unscored(searcher, alone);
    EXPECT_EQ(alone_docs[0], first50);
    PhrasePrefixQuery alone_small(terms_at({{0, "w15"}}));
    alone_small.set_max_expansions(3);
    // w15 covers w150 to w159, and the cap of three keeps w150, w151 and w152, which are in
    // documents 50 to 52.
    EXPECT_EQ(unscored(searcher, alone_small)[0], (std::set<DocId>{50, 51, 52}));
    // No positions check without fixed words: the docs-only field answers too.
    EXPECT_EQ(unscored(searcher, PhrasePrefixQuery(terms_at({{0, "w10"}}, kPlain)))[0],
              (std::set<DocId>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Fixed words at offsets 0..n-1 and the prefix at n: a document matches when, for some start, every fixed word stands
// at start + offset and a word beginning with the prefix (among the segment's first 50 such words) right after.
TEST(PhrasePrefixQuery, MatchesEqualTheModel) {
    std::mt19937 rng(3);
    TestIndex index = TestIndex::in_memory();
    // The texts are kept beside the index because the model reads them again; a document's place
    // in its vector is its id in the segment.
    std::vector<std::vector<TestDoc>> segments{random_docs(rng, 300, 30, 20), random_docs(rng, 120, 30, 8)};
    for (const auto& docs : segments) index.add_segment(docs);
    const Searcher searcher = index.searcher();
    // The long run (QEL_TESTES_LONGOS=1) draws 80 phrases; the ordinary run puts one, two and three fixed words
    // before each of the three prefixes (w3 has one expansion, w1 and w2 eleven) twice, with drawn words.
    const bool long_run = qel::testes::testes_longos();
    const int rounds = long_run ? 80 : 18;
    for (int round = 0; round < rounds; ++round) {
        // Three rounds in a row share a count of fixed words while round % 3 below changes the
        // prefix, so nine rounds cover every pair. Round 7, for example, has three fixed words and
        // the prefix w2.
        const std::size_t fixed = long_run ? 1 + rng() % 3 : 1 + static_cast<std::size_t>(round / 3 % 3);
        PhraseTerms terms;
        std::vector<std::string> words;
        for (std::size_t k = 0; k < fixed; ++k) {
            words.push_back("w" + std::to_string(rng() % 8));
            terms.emplace_back(k, Term::from_field_text(kBody, words.back()));
        }
        // This is the digit of the prefix; inside the loop it hides the function of the same name.
        const unsigned prefix_end = long_run ? 1 + rng() % 3 : 1 + static_cast<unsigned>(round % 3);
        const std::string prefix = "w" + std::to_string(prefix_end);
        terms.emplace_back(fixed, Term::from_field_text(kBody, prefix));
        SCOPED_TRACE("round " + std::to_string(round) + " prefix " + prefix);
        const PhrasePrefixQuery q(terms);
        const auto got = unscored(searcher, q);
        for (std::size_t s = 0; s < segments.size(); ++s) {
            // An ordered set gives the distinct words in byte order, so dropping from its end
            // leaves the first 50, the ones the query may use. It is rebuilt for each segment
            // because the cap applies per segment.
            std::set<std::string> expansions;
            for (const TestDoc& d : segments[s])
                for (const std::string& w : words_of(d.body))
                    if (w.starts_with(prefix)) expansions.insert(w);
            while (expansions.size() > 50) expansions.erase(std::prev(expansions.end()));
            std::set<DocId> want;
            for (DocId id = 0; id < segments[s].size(); ++id) {
                const auto ws = words_of(segments[s][id].body);
                // The bound leaves room for the prefix word after the fixed ones: five words and
                // two fixed give starts 0 to 2. Adding on the left, instead of subtracting from
                // the size, keeps a document shorter than the phrase from wrapping the unsigned
                // value.
                for (std::size_t start = 0; start + fixed < ws.size(); ++start) {
                    // The prefix position is tested first; the loop after it stops at the first
                    // fixed word that differs.
                    bool ok = expansions.contains(ws[start + fixed]);
                    for (std::size_t k = 0; ok && k < fixed; ++k) ok = ws[start + k] == words[k];
                    if (ok) {
                        want.insert(id);
                        // One matching start is enough, since only the set of documents is
                        // compared.
                        break;
                    }
                }
            }
            ASSERT_EQ(got[s], want) << "segment " << s;
        }
    }
}

TEST(PhrasePrefixQuery, ErrorsAndExplanations) {
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a b c cd", "0"}, {"c b a", "1"}});
    const Searcher searcher = index.searcher();
    // The error comes from building the weight, before any segment is read. A lone prefix on this
    // same field is accepted, as the expansion test shows; it is the fixed word that needs
    // positions.
    const auto bad = PhrasePrefixQuery(terms_at({{0, "a"}, {1, "b"}}, kPlain)).weight(ScoringContext::enabled(searcher));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().display(),
              "Schema error: 'Applied phrase query on field \"plain\", which does not have positions indexed'");

    // Two fixed words are used because a single one scores a constant 1.0; here the explanation
    // must hold a real term score.
    const PhrasePrefixQuery q(terms_at({{0, "a"}, {1, "b"}, {2, "c"}}));
    const auto w = MUST(q.weight(ScoringContext::enabled(searcher)));
    const SegmentReader& reader = *searcher.segment_readers()[0];
    const Explanation e = MUST(w->explain(reader, 0));
    EXPECT_EQ(e.description(), "Phrase Prefix Scorer");
    ASSERT_TRUE(e.details().has_value());
    EXPECT_EQ(e.details()->front().description(), "TermQuery, product of...");
    // The explained value must equal the collected score exactly, with no tolerance. at() also
    // throws if document 0 did not match at all.
    EXPECT_EQ(scored_per_segment(searcher, q)[0].at(0), e.value());
    EXPECT_GT(e.value(), 0.0f);
    // Document 1, "c b a", holds all three words in the wrong order. Explaining a document that
    // does not match gives an error, not an explanation with value 0.
    const auto miss = w->explain(reader, 1);
    ASSERT_FALSE(miss.has_value());
    EXPECT_EQ(miss.error().display(), "An invalid argument was passed: 'Document #(1) does not match'");
}

}  // namespace
}  // namespace fendra
