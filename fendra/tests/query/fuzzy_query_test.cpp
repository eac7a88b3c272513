// Fuzzy term queries: the documented matches, the errors, JSON terms bounded to their path, the shared builders, and
// over a large random dictionary (UTF-8 of every width included) exactly the terms a brute-force edit distance
// accepts, with their documents exactly the union of those terms' postings.
//
// FENDRA_FUZZY_GRANDE=1 runs the dictionary comparison over a million terms instead of 200,000, with more words.
#include "fendra/src/query/fuzzy_query.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "fendra-common/src/utf8.hpp"
#include "fendra-fst/src/raw/build.hpp"
#include "fendra/src/core/segment_reader.hpp"
#include "fendra/src/query/automaton_weight.hpp"
#include "fendra/src/schema/json_path.hpp"
#include "fendra/tests/query/search_test_support.hpp"
#include "tests/comum/longo.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// Field 0 "w": raw text (each value one term); 1 "n": u64; 2 "j": a JSON object with raw text.
Schema fuzzy_schema() {
    SchemaBuilder b;
    b.add_text_field("w", TextOptions{}.set_indexing({IndexRecordOption::Basic, false, "raw"}));
    b.add_field(FieldEntry::create("n", FieldType::u64({.indexed = true})));
    JsonObjectOptions json;
    json.indexing = TextFieldIndexing{IndexRecordOption::Basic, false, "raw"};
    b.add_field(FieldEntry::create("j", FieldType::json_object(json)));
    return std::move(b).build();
}
constexpr Field kW{0};
constexpr Field kN{1};
constexpr Field kJ{2};

// The documents of each segment a query's weight matches.
std::vector<std::set<DocId>> matches(const Searcher& searcher, const Query& q) {
    const auto w = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    std::vector<std::set<DocId>> out;
    for (const auto& reader : searcher.segment_readers()) {
        auto s = MUST(w->scorer(*reader, 1.5f));
        auto& docs = out.emplace_back();
        for (DocId d = s->doc(); d != kTerminated; d = s->advance()) {
            EXPECT_EQ(s->score(), 1.5f);
            docs.insert(d);
        }
    }
    return out;
}

// One document per word, in one segment: document i holds words[i].
Searcher word_index(TestIndex& index, const std::vector<std::string>& words) {
    std::vector<Document> docs;
    for (const std::string& w : words) {
        Document doc;
        doc.add_text(kW, w);
        docs.push_back(std::move(doc));
    }
    index.add_documents(std::move(docs));
    return index.searcher();
}

TEST(FuzzyTermQuery, MatchesTheWordsWithinTheDistance) {
    TestIndex index(TestIndex::in_memory().directory(), fuzzy_schema());
    const std::vector<std::string> words = {"cat", "cut", "cats", "at", "dog", "act", "catalog", "casa"};
    const Searcher searcher = word_index(index, words);
    struct Case {
        const char* word;
        std::uint8_t distance;
        bool transposition;
        bool prefix;
        std::set<std::string> want;
    };
    const Case cases[] = {
        {"cat", 1, false, false, {"cat", "cut", "cats", "at"}},
        {"cat", 1, true, false, {"cat", "cut", "cats", "at", "act"}},
        {"cat", 2, false, false, {"cat", "cut", "cats", "at", "act", "casa"}},
        {"cat", 0, false, false, {"cat"}},
        {"cat", 0, false, true, {"cat", "cats", "catalog"}},
        {"cta", 1, true, true, {"cat", "cats", "catalog", "casa"}},  // "ca" is one deletion from "cta"
        {"xyz", 1, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + std::string(" d") + std::to_string(c.distance) + (c.transposition ? " t" : "") +
                     (c.prefix ? " p" : ""));
        const FuzzyTermQuery q(Term::from_field_text(kW, c.word), c.distance, c.transposition, c.prefix);
        std::set<std::string> got;
        const auto docs = matches(searcher, q);
        for (const DocId d : docs[0]) got.insert(words[d]);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(MUST(q.count(searcher)), c.want.size());
    }
}

TEST(FuzzyTermQuery, Errors) {
    TestIndex index(TestIndex::in_memory().directory(), fuzzy_schema());
    const Searcher searcher = word_index(index, {"cat"});
    const auto ctx = ScoringContext::disabled(searcher.schema(), &searcher);
    Term json_u64 = Term::from_field_bytes_typed(TermType::Json, kJ, fst::as_bytes(std::string_view("a\x01" "b\0u", 5)));
    json_u64.append_u64_be(7);
    const Term json_bad_utf8 =
        Term::from_field_bytes_typed(TermType::Json, kJ, fst::as_bytes(std::string_view("a\0s\xff", 4)));
    const std::string_view bad = "ca\xc3";
    struct Case {
        const char* name;
        FuzzyTermQuery query;
        std::string error;
    };
    const Case cases[] = {
        {"distance 3", FuzzyTermQuery(Term::from_field_text(kW, "cat"), 3, false),
         "An invalid argument was passed: 'Levenshtein distance of 3 is not allowed. Choose a value less than 3'"},
        {"a u64 term", FuzzyTermQuery(Term::from_field_u64(kN, 5), 1, false),
         "An invalid argument was passed: 'The fuzzy term query requires a string term.'"},
        {"text that is not UTF-8", FuzzyTermQuery(Term::from_field_bytes_typed(TermType::Str, kW, fst::as_bytes(bad)), 1, false),
         "An invalid argument was passed: 'The fuzzy term query requires a string term.'"},
        {"a JSON u64 value", FuzzyTermQuery(json_u64, 1, false),
         "An invalid argument was passed: 'The fuzzy term query requires a string path type for a json term. "
         "Found U64'"},
        {"a JSON text that is not UTF-8", FuzzyTermQuery(json_bad_utf8, 1, false),
         "An invalid argument was passed: 'Failed to convert json term value bytes to utf8 string.'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = c.query.weight(ctx);
        ASSERT_FALSE(w.has_value());
        EXPECT_EQ(w.error().display(), c.error);
    }
}

TEST(FuzzyTermQuery, JsonTermsOnlyMeetTermsUnderTheirPath) {
    TestIndex index(TestIndex::in_memory().directory(), fuzzy_schema());
    const Schema schema = fuzzy_schema();
    // Document 0: {"a": "cat"}, 1: {"b": "cat"}, 2: {"a": "cut"}, 3: {"ab": "cat"}.
    std::vector<Document> docs;
    for (const auto& [key, text] : std::vector<std::pair<std::string, std::string>>{
             {"a", "cat"}, {"b", "cat"}, {"a", "cut"}, {"ab", "cat"}}) {
        ObjectValue object;
        object.insert(key, OwnedValue::from_str(text));
        Document doc;
        doc.add(kJ, std::move(object));
        docs.push_back(std::move(doc));
    }
    index.add_documents(std::move(docs));
    const Searcher searcher = index.searcher();
    const Term term = Term::from_field_bytes_typed(TermType::Json, kJ, fst::as_bytes(std::string_view("a\0scat", 6)));
    const FuzzyTermQuery q(term, 1, false);
    EXPECT_EQ(matches(searcher, q)[0], (std::set<DocId>{0, 2}));
    const auto w = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    const auto* automaton = dynamic_cast<const AutomatonWeight<fst::LevenshteinAutomaton>*>(w.get());
    ASSERT_NE(automaton, nullptr);
    ASSERT_TRUE(automaton->json_path_bytes().has_value());
    EXPECT_EQ(*automaton->json_path_bytes(), (std::vector<std::uint8_t>{'a', 0}));
    // The prefix form reaches "ab"'s terms only through the distance, never past the path.
    EXPECT_EQ(matches(searcher, FuzzyTermQuery(term, 0, false, true))[0], (std::set<DocId>{0}));
}

TEST(FuzzyTermQuery, BuildersAreSharedPerDistanceAndFlag) {
    for (std::uint8_t d = 0; d < kLevenshteinDistances; ++d) {
        for (const bool t : {false, true}) {
            const auto& a = levenshtein_builder(d, t);
            EXPECT_EQ(&a, &levenshtein_builder(d, t));
            EXPECT_EQ(a.max_distance(), d);
            EXPECT_EQ(a.transposition_cost_one(), t);
        }
    }
    EXPECT_NE(&levenshtein_builder(1, false), &levenshtein_builder(1, true));
}

TEST(FuzzyTermQuery, ExplainAndDebug) {
    TestIndex index(TestIndex::in_memory().directory(), fuzzy_schema());
    const Searcher searcher = word_index(index, {"dog", "cat"});
    const FuzzyTermQuery q(Term::from_field_text(kW, "cat"), 1, true);
    const auto w = MUST(q.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    const SegmentReader& reader = *searcher.segment_readers()[0];
    const Explanation e = MUST(w->explain(reader, 1));
    EXPECT_EQ(e.description(), "AutomatonScorer");
    EXPECT_EQ(e.value(), 1.0f);
    const auto miss = w->explain(reader, 0);
    ASSERT_FALSE(miss.has_value());
    EXPECT_EQ(miss.error().display(), "An invalid argument was passed: 'Document does not exist'");
    EXPECT_EQ(q.debug(),
              "FuzzyTermQuery { term: Term(field=0, type=Str, \"cat\"), distance: 1, transposition_cost_one: true, "
              "prefix: false }");
    // No term visited; the clone is the same query.
    int visited = 0;
    q.query_terms([&](const Term&, bool) { ++visited; });
    EXPECT_EQ(visited, 0);
    EXPECT_EQ(q.box_clone()->debug(), q.debug());
    // No accepted term: nothing, a count of 0, one empty run.
    const FuzzyTermQuery none(Term::from_field_text(kW, "zzzzzz"), 1, false);
    const auto nw = MUST(none.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
    std::vector<std::size_t> runs;
    MUST(nw->for_each_no_score(reader, [&](std::span<const DocId> run) { runs.push_back(run.size()); }));
    EXPECT_EQ(runs, (std::vector<std::size_t>{0}));
    EXPECT_EQ(MUST(nw->count(reader)), 0u);
}

// The restricted edit distance (insert, delete, substitute and, when asked, swap an adjacent pair not edited again)
// between the query b and all of a, and the least one between b and a prefix of a; both capped at 3. b holds at most
// 15 characters.
std::pair<std::uint8_t, std::uint8_t> brute_distances(const std::u32string& a, const std::u32string& b,
                                                      bool transposition) {
    std::array<unsigned, 16> rows[3];
    unsigned* prev2 = rows[0].data();
    unsigned* prev = rows[1].data();
    unsigned* cur = rows[2].data();
    const std::size_t n = b.size();
    for (std::size_t j = 0; j <= n; ++j) prev[j] = static_cast<unsigned>(j);
    unsigned least = prev[n];
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = static_cast<unsigned>(i);
        for (std::size_t j = 1; j <= n; ++j) {
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            if (transposition && i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                cur[j] = std::min(cur[j], prev2[j - 2] + 1);
        }
        least = std::min(least, cur[n]);
        std::swap(prev2, prev);
        std::swap(prev, cur);
    }
    return {static_cast<std::uint8_t>(std::min(prev[n], 3u)), static_cast<std::uint8_t>(std::min(least, 3u))};
}

std::u32string decode(const std::string& s) {
    const auto cs = fst::decode_utf8_lossy(s);
    return {cs.begin(), cs.end()};
}

std::string encode(const std::u32string& w) {
    std::string out;
    for (const char32_t c : w) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A random character: mostly from a small alphabet (so many terms lie near each other), sometimes any scalar value
// of one to four UTF-8 bytes.
char32_t random_char(std::mt19937_64& rng) {
    static const std::u32string kNear = U"acostéçã日😀";
    switch (rng() % 8) {
        case 0: return static_cast<char32_t>(0x20 + rng() % 0x5F);
        case 1: return static_cast<char32_t>(0x80 + rng() % 0x780);
        case 2: {
            char32_t c = static_cast<char32_t>(0x800 + rng() % 0xF800);
            return c >= 0xD800 && c <= 0xDFFF ? U'z' : c;
        }
        case 3: return static_cast<char32_t>(0x10000 + rng() % 0x100000);
        default: return kNear[rng() % kNear.size()];
    }
}

std::u32string near(std::mt19937_64& rng, std::u32string w) {
    const int edits = static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = w.empty() ? 0 : rng() % (w.size() + 1);
        switch (rng() % 4) {
            case 0: w.insert(w.begin() + static_cast<std::ptrdiff_t>(at), random_char(rng)); break;
            case 1: if (at < w.size()) w.erase(at, 1); break;
            case 2: if (at < w.size()) w[at] = random_char(rng); break;
            default: if (at + 1 < w.size()) std::swap(w[at], w[at + 1]); break;
        }
    }
    if (rng() % 3 == 0) w += random_char(rng);  // a longer word, for the prefix forms
    return w;
}

// 200,000 terms in the long run (QEL_TESTES_LONGOS=1), a million with FENDRA_FUZZY_GRANDE set; the ordinary run's
// 50,000 still give each segment's dictionary about a hundred term-info blocks and every query thousands of terms
// within two edits.
TEST(FuzzyTermQuery, AgreesWithABruteForceScanOfTheDictionary) {
    const bool large = std::getenv("FENDRA_FUZZY_GRANDE") != nullptr;
    const std::size_t num_terms = large ? 1'000'000 : qel::testes::rodadas<std::size_t>(50'000, 200'000);
    // Words of one-, two- and three-byte characters (the large run adds four-byte ones); terms near them are
    // generated from them, and a third of the terms are random characters of every width.
    std::vector<std::u32string> queries = {U"casa", U"ação", U"日本"};
    if (large) queries.insert(queries.end(), {U"😀ab", U"costa", U"tésté", U"s"});
    std::mt19937_64 rng(2026);
    std::set<std::string> unique;
    while (unique.size() < num_terms) {
        std::u32string w;
        if (rng() % 3 == 0) {
            const std::size_t len = 1 + rng() % 8;
            for (std::size_t k = 0; k < len; ++k) w += random_char(rng);
        } else {
            w = near(rng, queries[rng() % queries.size()]);
        }
        if (!w.empty()) unique.insert(encode(w));
    }
    // Terms in byte order, each placed in a random segment; a segment's terms in byte order are then the order its
    // dictionary streams them in.
    const std::vector<std::string> terms(unique.begin(), unique.end());
    std::vector<std::uint8_t> segment_of(terms.size());
    for (auto& s : segment_of) s = static_cast<std::uint8_t>(rng() % 2);

    // Each document holds up to eight terms, and every tenth term also goes into the segment's first document, so
    // a term's postings can hold several documents and a document several terms.
    TestIndex index(TestIndex::in_memory().directory(), fuzzy_schema());
    std::vector<std::vector<DocId>> postings(terms.size());
    for (std::uint8_t seg = 0; seg < 2; ++seg) {
        std::vector<std::size_t> order;
        for (std::size_t k = 0; k < terms.size(); ++k)
            if (segment_of[k] == seg) order.push_back(k);
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<Document> docs;
        for (std::size_t at = 0; at < order.size();) {
            Document doc;
            const std::size_t n = 1 + rng() % 8;
            for (std::size_t k = 0; k < n && at < order.size(); ++k, ++at) {
                const std::size_t t = order[at];
                doc.add_text(kW, terms[t]);
                postings[t].push_back(static_cast<DocId>(docs.size()));
                if (t % 10 == 0 && !docs.empty()) {
                    docs.front().add_text(kW, terms[t]);
                    postings[t].push_back(0);
                }
            }
            docs.push_back(std::move(doc));
        }
        index.add_documents(std::move(docs));
    }
    const Searcher searcher = index.searcher();
    std::vector<std::uint32_t> max_docs;
    for (const auto& reader : searcher.segment_readers()) max_docs.push_back(reader->max_doc());

    std::vector<std::u32string> decoded;
    decoded.reserve(terms.size());
    for (const std::string& t : terms) decoded.push_back(decode(t));
    for (const std::u32string& q : queries) {
        for (const bool transposition : {false, true}) {
            // One pass per query and flag gives every distance and both forms.
            std::vector<std::pair<std::uint8_t, std::uint8_t>> whole_and_prefix(terms.size());
            for (std::size_t k = 0; k < terms.size(); ++k)
                whole_and_prefix[k] = brute_distances(decoded[k], q, transposition);
            for (std::uint8_t d = 0; d <= 2; ++d) {
                for (const bool prefix : {false, true}) {
                    SCOPED_TRACE(encode(q) + " d" + std::to_string(d) + (transposition ? " t" : "") +
                                 (prefix ? " p" : ""));
                    std::vector<std::vector<std::size_t>> want_terms(2);
                    std::vector<std::vector<char>> marked(2);
                    for (std::size_t s = 0; s < 2; ++s) marked[s].assign(max_docs[s], 0);
                    for (std::size_t k = 0; k < terms.size(); ++k) {
                        const unsigned dist = prefix ? whole_and_prefix[k].second : whole_and_prefix[k].first;
                        if (dist > d) continue;
                        want_terms[segment_of[k]].push_back(k);
                        for (const DocId doc : postings[k]) marked[segment_of[k]][doc] = 1;
                    }
                    const FuzzyTermQuery query(Term::from_field_text(kW, encode(q)), d, transposition, prefix);
                    const auto w = MUST(query.weight(ScoringContext::disabled(searcher.schema(), &searcher)));
                    const auto& automaton = dynamic_cast<const AutomatonWeight<fst::LevenshteinAutomaton>&>(*w);
                    for (std::size_t s = 0; s < 2; ++s) {
                        const SegmentReader& reader = *searcher.segment_readers()[s];
                        const auto inverted = MUST(reader.inverted_index(kW));
                        auto stream = inverted->terms().search(automaton.automaton()).into_stream();
                        std::size_t i = 0;
                        while (MUST(stream.advance())) {
                            ASSERT_LT(i, want_terms[s].size());
                            ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(stream.key().data()),
                                                       stream.key().size()),
                                      terms[want_terms[s][i]]);
                            ++i;
                        }
                        ASSERT_EQ(i, want_terms[s].size());
                        std::vector<DocId> want_docs, got_docs;
                        for (DocId doc = 0; doc < max_docs[s]; ++doc)
                            if (marked[s][doc]) want_docs.push_back(doc);
                        auto scorer = MUST(w->scorer(reader, 1.0f));
                        for (DocId doc = scorer->doc(); doc != kTerminated; doc = scorer->advance())
                            got_docs.push_back(doc);
                        ASSERT_EQ(got_docs, want_docs);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace fendra
