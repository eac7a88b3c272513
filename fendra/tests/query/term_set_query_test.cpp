// Term-set queries: grouping and deduplication, sets over one and two fields against the documents holding any of
// the terms, a field that is not indexed, the terms visited.
#include "fendra/src/query/term_set_query.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "fendra/src/core/segment_reader.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// Each test builds a TermSetQuery and compares what it holds or matches with plain sets worked out
// by hand or from the documents' words. The helper below turns a query into a weight with scoring
// disabled, asks that weight for one scorer per segment and walks each scorer to its end. It
// returns one set per segment, in segment order, with document numbers that start again from zero
// in each segment. The random test and the empty-set case go through it, while the refusal test
// calls weight itself because it needs the error.
std::vector<std::set<DocId>> term_set_matches(const Searcher& searcher, const Query& q) {
    const auto w = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    std::vector<std::set<DocId>> out;
    for (const auto& reader : searcher.segment_readers()) {
        auto s = MUST(w->scorer(*reader, 1.0f));
        // Added before the walk, so a segment without a match still gives an empty set and out[s]
        // stays the result of segment s.
        auto& docs = out.emplace_back();
        // A new scorer already stands on its first document, so doc() is read before the first
        // advance; starting with advance would lose that document.
        for (DocId d = s->doc(); d != kTerminated; d = s->advance()) docs.insert(d);
    }
    return out;
}

TEST(TermSetQuery, GroupsByFieldSortsAndDropsRepeats) {
    // "b" comes before "a", is repeated, and has a term of the other field in between, so
    // grouping, sorting and dropping repeats each have something to do.
    const TermSetQuery q({Term::from_field_text(kBody, "b"), Term::from_field_text(kPlain, "z"),
                          Term::from_field_text(kBody, "a"), Term::from_field_text(kBody, "b")});
    ASSERT_EQ(q.terms_map().size(), 2u);
    EXPECT_EQ(q.terms_map().at(kBody.id),
              (std::vector<Term>{Term::from_field_text(kBody, "a"), Term::from_field_text(kBody, "b")}));
    EXPECT_EQ(q.terms_map().at(kPlain.id), (std::vector<Term>{Term::from_field_text(kPlain, "z")}));
    std::vector<std::pair<Term, bool>> visited;
    q.query_terms([&](const Term& t, bool positions) { visited.emplace_back(t, positions); });
    // Four terms went in and three are visited: two for body after the repeat is dropped, one for
    // plain.
    EXPECT_EQ(visited.size(), 3u);
    for (const auto& [t, positions] : visited) EXPECT_FALSE(positions);
    EXPECT_EQ(q.debug(),
              "TermSetQuery { terms_map: {Field(0): [Term(field=0, type=Str, \"a\"), Term(field=0, type=Str, \"b\")], Field(2): "
              "[Term(field=2, type=Str, \"z\")]} }");
}

TEST(TermSetQuery, MatchesTheDocumentsOfAnyTermOfEitherField) {
    std::mt19937 rng(17);
    TestIndex index = TestIndex::in_memory();
    std::vector<std::vector<TestDoc>> segments{random_docs(rng, 250, 60, 6), random_docs(rng, 90, 60, 4)};
    for (const auto& docs : segments) index.add_segment(docs);
    const Searcher searcher = index.searcher();
    const auto words = [](const std::string& text) {
        std::istringstream in(text);
        std::set<std::string> out;
        for (std::string w; in >> w;) out.insert(w);
        return out;
    };
    for (int round = 0; round < 40; ++round) {
        // Words for "body" and words for "plain" (the same texts are indexed in both).
        std::vector<Term> terms;
        std::set<std::string> wanted;
        // The bound is drawn again at each check. The first pass always runs, since the bound is
        // at least 1, and a seventh never does, so a round has one to six terms.
        for (int k = 0; k < 1 + static_cast<int>(rng() % 6); ++k) {
            const std::string w = "w" + std::to_string(rng() % 70);  // some absent from every document
            terms.push_back(Term::from_field_text(rng() % 2 ? kBody : kPlain, w));
            // The field is left out on purpose: with the same text in both fields, a word finds
            // the same documents through either one.
            wanted.insert(w);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const TermSetQuery q(terms);
        const auto got = term_set_matches(searcher, q);
        for (std::size_t s = 0; s < segments.size(); ++s) {
            std::set<DocId> want;
            // The position in the input list serves as the document number, so the model relies on
            // add_segment numbering documents in the order given.
            for (DocId d = 0; d < segments[s].size(); ++d)
                for (const std::string& w : words(segments[s][d].body))
                    if (wanted.contains(w)) want.insert(d);
            ASSERT_EQ(got[s], want);
        }
        // A document lies in one segment only, so the two set sizes add up to the count over the
        // whole searcher without overlap.
        EXPECT_EQ(MUST(q.count(searcher)), got[0].size() + got[1].size());
    }
}

TEST(TermSetQuery, AFieldThatIsNotIndexedIsRefused) {
    TestIndex index = TestIndex::in_memory();
    index.add_segment({{"a", "u"}});
    const Searcher searcher = index.searcher();
    // One term is in an indexed field and the other is not; the query can be built, and the
    // refusal comes from weight for the set as a whole.
    const TermSetQuery q({Term::from_field_text(kBody, "a"), Term::from_field_text(kUrl, "u")});
    const auto w = q.weight(ScoringContext::disabled(searcher.schema(), &searcher));
    ASSERT_FALSE(w.has_value());
    EXPECT_EQ(w.error().display(), "Schema error: 'Field \"url\" is not indexed.'");
    // An empty set term_set_matches nothing.
    EXPECT_EQ(term_set_matches(searcher, TermSetQuery({}))[0], std::set<DocId>{});
}

}  // namespace
}  // namespace fendra
