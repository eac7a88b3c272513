// Term query: BM25 scores over real segments equal a reference computed from the documents themselves, counting
// with and without deletes, absent terms, unindexed fields, scoring disabled, fields without norms, explanations.
#include "fendra/src/query/term_query.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <sstream>

#include "fendra/src/core/segment_reader.hpp"
#include "fendra/tests/query/search_test_support.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// Splits on whitespace and keeps repeats, so the result's size is the document length and equal
// entries give the term frequency. Empty text yields an empty vector. The reference only holds
// while the index tokenizer cuts the test texts into these same words, which is why they are
// lower-case words separated by single spaces.
std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The score every document holding `word` must get, per segment and doc id, from the documents' own words.
struct Reference {
    // Outer index follows the order of the segments passed in. A doc id missing from a map means
    // that document must not match at all, which is different from a score of zero.
    std::vector<std::map<DocId, float>> scores;  // per segment
};

// Works in two passes: the first gathers document count, token count and document frequency over
// all segments, the second scores each document with those index-wide figures. Statistics taken
// per segment would give the same document a different score depending on how the index was split.
// At least one document is needed, since the average divides by the document count.
Reference reference_scores(const std::vector<std::vector<TestDoc>>& segments, const std::string& word,
                           bool with_norms) {
    std::uint64_t total_docs = 0, total_tokens = 0, doc_freq = 0;
    for (const auto& docs : segments)
        for (const TestDoc& d : docs) {
            const auto words = words_of(d.body);
            total_docs += 1;
            total_tokens += words.size();
            // Counts documents, not occurrences: a document with the word twice still adds one.
            if (std::find(words.begin(), words.end(), word) != words.end()) ++doc_freq;
        }
    const float average = static_cast<float>(total_tokens) / static_cast<float>(total_docs);
    // For 4 documents of which 3 hold the word, this is ln(1.5 / 3.5 + 1), about 0.357. The added
    // 1 keeps the logarithm positive even when every document matches.
    const float idf = std::log((static_cast<float>(total_docs - doc_freq) + 0.5f) /
                                   (static_cast<float>(doc_freq) + 0.5f) + 1.0f);
    Reference ref;
    for (const auto& docs : segments) {
        // Adds a map even for a segment without matches, so that scores[s] stays aligned with
        // segment s.
        auto& out = ref.scores.emplace_back();
        for (DocId id = 0; id < docs.size(); ++id) {
            const auto words = words_of(docs[id].body);
            const auto tf = static_cast<std::uint32_t>(std::count(words.begin(), words.end(), word));
            if (tf == 0) continue;
            // The length goes through the norm id and back, so the reference has the same rounding
            // as a length stored as a one-byte id. Without norms, every document gets id 1
            // whatever its length, while the average above still comes from the real word counts.
            const std::uint8_t norm_id = with_norms ? fieldnorm_to_id(static_cast<std::uint32_t>(words.size())) : 1;
            const auto f = static_cast<float>(id_to_fieldnorm(norm_id));
            // A document of exactly average length gives (0.75 + 0.25) * 1.2 = 1.2; longer ones
            // give more and so score lower for the same frequency.
            const float norm = ((f * 0.75f) / average + 0.25f) * 1.2f;
            const auto t = static_cast<float>(tf);
            // With norm 1.2 and a frequency of 2 this is 2 / 3.2 * 2.2 = 1.375 times the idf. Keep
            // the grouping and the float type: the test compares bits, and a reordered product may
            // round differently.
            out[id] = (t / (norm + t)) * (2.2f * idf);
        }
    }
    return ref;
}

TEST(TermQuery, ScoresEqualTheReferenceOverSeveralSegments) {
    std::mt19937 rng(7);
    TestIndex index = TestIndex::in_memory();
    // The braced list evaluates its calls left to right, so the fixed seed gives the same three
    // segments on each run with a given standard library. The sizes differ widely to make
    // index-wide statistics matter.
    std::vector<std::vector<TestDoc>> segments{random_docs(rng, 300, 40, 30), random_docs(rng, 17, 40, 5),
                                               random_docs(rng, 150, 40, 60)};
    for (const auto& docs : segments) index.add_segment(docs);
    const Searcher searcher = index.searcher();
    struct Case {
        Field field;
        bool with_norms;
    };
    // Each flag must agree with the norms setting of its field in search_schema().
    for (const Case c : {Case{kBody, true}, Case{kFlat, false}}) {
        // Runs from frequent to rare: "w39" needs two draws whose product is at least 0.975, so a
        // segment may well lack it, and its expected map is then empty.
        for (const std::string word : {"w0", "w1", "w7", "w33", "w39"}) {
            SCOPED_TRACE(word + " field " + std::to_string(c.field.id));
            const Reference ref = reference_scores(segments, word, c.with_norms);
            const TermQuery query(Term::from_field_text(c.field, word), IndexRecordOption::WithFreqs);
            const auto weight = MUST(query.weight(ScoringContext::enabled(searcher)));
            // Doc ids restart at 0 in each segment, so results are compared segment by segment,
            // relying on the searcher keeping the order in which segments were added.
            for (std::size_t s = 0; s < segments.size(); ++s) {
                std::map<DocId, float> got;
                MUST(weight->for_each(searcher.segment_reader(static_cast<std::uint32_t>(s)),
                                      [&](DocId d, Score score) { got[d] = score; }));
                ASSERT_EQ(got.size(), ref.scores[s].size());
                // Equal sizes plus a successful at() for each expected id prove that both sides
                // hold the same documents. Comparing bit patterns leaves no rounding tolerance.
                for (const auto& [doc, score] : ref.scores[s])
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got.at(doc)), std::bit_cast<std::uint32_t>(score))
                        << "segment " << s << " doc " << doc;
            }
        }
    }
}

// One segment with doc ids 0 to 3: "casa" is in 0, 1 and 3, twice in 1, and missing from 2. The
// tests below hard-code these ids, so changing the texts or their order changes their expected
// values.
class TermQueryOnSmallIndex : public ::testing::Test {
protected:
    void SetUp() override {
        m_index.add_segment({{"casa azul", "u0"}, {"casa casa verde", "u1"}, {"mar", "u2"}, {"casa", "u3"}});
    }
    TestIndex m_index = TestIndex::in_memory();
};

TEST_F(TermQueryOnSmallIndex, CountsReadTheDictionaryOrTheAliveDocuments) {
    const TermQuery casa(Term::from_field_text(kBody, "casa"), IndexRecordOption::WithFreqs);
    EXPECT_EQ(MUST(casa.count(m_index.searcher())), 3u);
    // The inner list names the ids to delete in segment 0, not those to keep: removing 1 leaves 0
    // and 3.
    EXPECT_EQ(MUST(casa.count(m_index.searcher({std::vector<DocId>{1}}))), 2u);
    const auto weight = MUST(casa.weight(ScoringContext::disabled(m_index.schema())));
    EXPECT_EQ(MUST(weight->count(*m_index.readers({std::vector<DocId>{0, 3}})[0])), 1u);
}

TEST_F(TermQueryOnSmallIndex, AnAbsentTermMatchesNothingWithoutError) {
    const Searcher searcher = m_index.searcher();
    const TermQuery absent(Term::from_field_text(kBody, "nada"), IndexRecordOption::WithFreqs);
    const auto weight = MUST(absent.weight(ScoringContext::enabled(searcher)));
    const SegmentReader& reader = searcher.segment_reader(0);
    EXPECT_EQ(MUST(weight->scorer(reader, 1.0f))->doc(), kTerminated);
    EXPECT_EQ(MUST(weight->count(reader)), 0u);
    std::vector<std::size_t> runs;
    MUST(weight->for_each_no_score(reader, [&](std::span<const DocId> run) { runs.push_back(run.size()); }));
    // A single call with an empty run, not zero calls, so callbacks must accept an empty span.
    EXPECT_EQ(runs, std::vector<std::size_t>{0});
    const auto explained = weight->explain(reader, 0);
    ASSERT_FALSE(explained);
    EXPECT_EQ(explained.error().display(), "An invalid argument was passed: 'Document #(0) does not match'");
}

TEST_F(TermQueryOnSmallIndex, AStoredOnlyFieldIsNotIndexed) {
    // "u0" is the stored url of document 0, so the error comes from the field's indexing and not
    // from a missing value. It appears when the weight is built; constructing the query succeeds.
    const TermQuery url(Term::from_field_text(kUrl, "u0"), IndexRecordOption::Basic);
    const auto weight = url.weight(ScoringContext::disabled(m_index.schema()));
    ASSERT_FALSE(weight);
    EXPECT_EQ(weight.error().display(), "Schema error: 'Field \"url\" is not indexed.'");
}

TEST_F(TermQueryOnSmallIndex, WithoutScoringEveryDocumentScoresOne) {
    const TermQuery casa(Term::from_field_text(kBody, "casa"), IndexRecordOption::WithFreqsAndPositions);
    const TermWeight weight = MUST(casa.build_weight(ScoringContext::disabled(m_index.schema())));
    // Positions were requested, but with scoring disabled the weight lowers the option to Basic.
    // Document 1 therefore scores 1.0 like the others, although it holds the word twice.
    EXPECT_EQ(weight.record_option(), IndexRecordOption::Basic);
    std::vector<std::pair<DocId, Score>> got;
    MUST(weight.for_each(*m_index.readers()[0], [&](DocId d, Score s) { got.emplace_back(d, s); }));
    EXPECT_EQ(got, (std::vector<std::pair<DocId, Score>>{{0, 1.0f}, {1, 1.0f}, {3, 1.0f}}));
}

TEST_F(TermQueryOnSmallIndex, ExplainGivesTheBm25TreeWithTheTerm) {
    const Searcher searcher = m_index.searcher();
    const TermQuery casa(Term::from_field_text(kBody, "casa"), IndexRecordOption::WithFreqs);
    const Explanation e = MUST(casa.explain(searcher, DocAddress{0, 1}));
    const auto weight = MUST(casa.build_weight(ScoringContext::enabled(searcher)));
    std::map<DocId, Score> scores;
    MUST(weight.for_each(searcher.segment_reader(0), [&](DocId d, Score s) { scores[d] = s; }));
    // Exact float equality: the explanation has to reach the same value as the scoring loop, not
    // just a close one.
    EXPECT_EQ(e.value(), scores.at(1));
    EXPECT_EQ(e.description(), "TermQuery, product of...");
    EXPECT_EQ(*e.context(), std::vector<std::string>{"Term=Term(field=0, type=Str, \"casa\")"});
    // Reads the tree by position, the first child of the third factor, so this breaks if the order
    // of the factors changes.
    EXPECT_EQ((*(*e.details())[2].details())[0].value(), 2.0f) << "tf of casa in doc 1";
    const auto missing = casa.explain(searcher, DocAddress{0, 2});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "An invalid argument was passed: 'Document #(2) does not match'");
}

TEST_F(TermQueryOnSmallIndex, DebugCloneAndTerms) {
    const TermQuery casa(Term::from_field_text(kBody, "casa"), IndexRecordOption::WithFreqs);
    EXPECT_EQ(casa.debug(), "TermQuery(Term(field=0, type=Str, \"casa\"))");
    const std::unique_ptr<Query> copy = casa.box_clone();
    // Stops the test here if the clone has another type, because the next lines dereference the
    // cast pointer.
    ASSERT_NE(copy->as<TermQuery>(), nullptr);
    EXPECT_EQ(copy->as<TermQuery>()->term(), casa.term());
    EXPECT_EQ(copy->as<TermQuery>()->record_option(), IndexRecordOption::WithFreqs);
    std::vector<std::pair<std::string, bool>> seen;
    copy->query_terms([&](const Term& t, bool positions) { seen.emplace_back(*term_debug(t), positions); });
    // The flag is false because the query asks for WithFreqs only, even though the "body" field is
    // indexed with positions.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"Term(field=0, type=Str, \"casa\")", false}}));
}

TEST(TermQuery, RunsOfSixtyFourAndATrailingEmptyRun) {
    for (const std::size_t n : {std::size_t{64}, std::size_t{130}}) {
        SCOPED_TRACE(n);
        TestIndex index = TestIndex::in_memory();
        index.add_segment(std::vector<TestDoc>(n, TestDoc{"sol", "u"}));
        const TermQuery sol(Term::from_field_text(kPlain, "sol"), IndexRecordOption::Basic);
        const auto weight = MUST(sol.weight(ScoringContext::disabled(index.schema())));
        std::vector<std::size_t> runs;
        // Carries on across runs, which checks that they join up without gaps or repeats from id
        // 0.
        DocId expected_next = 0;
        MUST(weight->for_each_no_score(*index.readers()[0], [&](std::span<const DocId> run) {
            runs.push_back(run.size());
            for (DocId d : run) EXPECT_EQ(d, expected_next++);
        }));
        // Full runs of 64 are followed by one run with the remainder, even when nothing remains:
        // 64 gives 64 and 0, while 130 gives 64, 64 and 2.
        EXPECT_EQ(runs, (n == 64 ? std::vector<std::size_t>{64, 0} : std::vector<std::size_t>{64, 64, 2}));
    }
}

}  // namespace
}  // namespace fendra
