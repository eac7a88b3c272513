// parse_query end to end: the printed form of every query the parser builds, the engine error of every refusal,
// pruning of empty clause lists, and the built queries searched over an in-memory index (text fields with
// positions, a u64 price, a bool flag, a date).
#include "fendra/src/query/query_parser/build_query.hpp"

#include <gtest/gtest.h>

#include "fendra-common/src/try.hpp"
#include "fendra/src/collector/top_score_collector.hpp"
#include "fendra/src/index/index.hpp"
#include "fendra/src/indexer/index_writer.hpp"
#include "fendra/src/query/query.hpp"
#include "fendra/src/reader/index_reader.hpp"
#include "fendra/tests/query/query_parser_fixture.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// Field ids in the expected texts are the numbers parser_schema hands out in insertion order, so 0
// is title and 1 is body. Inserting a field ahead of them would shift every id in the tables
// below.
std::string term_query_text(std::uint32_t field, const std::string& word) { return "TermQuery(" + str_term(field, word) + ")"; }
// A word without a field name searches both default fields: one Should clause each, in the order
// of the parser's default-field list. The comparison is on exact text, so listing body before
// title would fail even though the search would mean the same.
std::string both(const std::string& word) {
    return "BooleanQuery { subqueries: [(Should, " + term_query_text(0, word) + "), (Should, " + term_query_text(1, word) + ")] }";
}
// Shared by two rows, price:12 and price:+12: the sign is accepted and leaves no trace in the
// term.
const std::string kPrice12 = "TermQuery(Term(field=2, type=U64, 12))";

// What parse_query gives: the query's printed form, or the engine error a caller passes on.
std::string outcome(const QueryParser& parser, std::string_view text) {
    // Success and refusal are folded into one string, so a table row needs no flag saying which is
    // expected. A parser error is first converted to FendraError because that is the form whose
    // display() a caller gets to see.
    auto query = parser.parse_query(text);
    if (!query) return FendraError(query.error()).display();
    return (*query)->debug();
}

// Wraps the debug form of a parser error in the two texts FendraError adds around it, so a row
// names just the error: AllButQueryForbidden becomes "An invalid argument was passed: 'Query is
// invalid. AllButQueryForbidden'".
std::string invalid(const std::string& printed) { return "An invalid argument was passed: 'Query is invalid. " + printed + "'"; }

// The expected text is owned because most rows are assembled from helpers at run time, while the
// query text is a plain literal.
struct Case {
    const char* text;
    std::string expected;
};

// The strict entry point reports a single error: x:1 y:2 names two unknown fields, and just the
// first appears. Asking for nothing is no error, so blank text, a lone dot and a range open at
// both ends all give EmptyQuery.
TEST(QueryParserBuild, PrintedFormsAndErrorsOfTheExamples) {
    const QueryParser parser = example_parser();
    // Range bounds print as the value's eight bytes, highest first: 300 is 1 * 256 + 44, hence the
    // ending 1, 44. A bad bound is refused even when the other side is open, so price:[abc TO *]
    // is an error while price:[* TO *] is an empty query. The boost 1.00000001 rounds to 1.0 as a
    // float and adds no Boost node. Set terms print in value order, 3 before 12, whatever order
    // the text gives.
    const std::vector<Case> cases = {
        {"", "EmptyQuery"},
        {"   ", "EmptyQuery"},
        {"*", "AllQuery"},
        {"casa", both("casa")},
        {"casa azul", "BooleanQuery { subqueries: [(Must, " + both("casa") + "), (Must, " + both("azul") + ")] }"},
        {"title:casa", term_query_text(0, "casa")},
        {"-casa", invalid("AllButQueryForbidden")},
        {"-casa -azul", invalid("AllButQueryForbidden")},
        {"casa OR -azul", "BooleanQuery { subqueries: [(Should, " + both("casa") +
                              "), (Should, BooleanQuery { subqueries: [(MustNot, " + both("azul") + ")] })] }"},
        {"titulo:casa", invalid("FieldDoesNotExist(\"titulo\")")},
        {"title.x:casa", invalid("FieldDoesNotExist(\"title.x\")")},
        {".", "EmptyQuery"},
        // The empty member is pruned away, the clause list of one member stays.
        {"casa .", "BooleanQuery { subqueries: [(Must, " + both("casa") + ")] }"},
        {"(.)^2", invalid("AllButQueryForbidden")},
        {"casa (.)^2", "BooleanQuery { subqueries: [(Must, " + both("casa") + "), (Must, Boost(query=EmptyQuery, boost=2))] }"},
        {"title:wi-fi", "PhraseQuery { field: Field(0), phrase_terms: [(0, " + str_term(0, "wi") + "), (1, " +
                            str_term(0, "fi") + ")], slop: 0 }"},
        {"flat:wi-fi", invalid("FieldDoesNotHavePositionsIndexed(\"flat\")")},
        {"title:'casa'~3", term_query_text(0, "casa")},
        {"title:'casa'*", invalid("PhrasePrefixRequiresAtLeastTwoTerms { phrase: \"casa\", tokenizer: \"default\" }")},
        {"title:casa*", term_query_text(0, "casa")},
        {"title:\"casa az\"*", "PhrasePrefixQuery { field: Field(0), phrase_terms: [(0, " + str_term(0, "casa") +
                                   ")], prefix: (1, " + str_term(0, "az") + "), max_expansions: 50 }"},
        {"title:\"casa azul\"~2", "PhraseQuery { field: Field(0), phrase_terms: [(0, " + str_term(0, "casa") + "), (1, " +
                                      str_term(0, "azul") + ")], slop: 2 }"},
        {"price:12", kPrice12},
        {"price:+12", kPrice12},
        {"price:-12", invalid("ExpectedInt(ParseIntError { kind: InvalidDigit })")},
        {"price:999999999999999999999", invalid("ExpectedInt(ParseIntError { kind: PosOverflow })")},
        {"price:[10 TO *]", "RangeQuery { field: \"price\", value_type: U64, lower_bound: Included([0, 0, 0, 0, 0, 0, 0, "
                            "10]), upper_bound: Unbounded, limit: None }"},
        {"price:{10 TO 300]", "RangeQuery { field: \"price\", value_type: U64, lower_bound: Excluded([0, 0, 0, 0, 0, 0, 0, "
                              "10]), upper_bound: Included([0, 0, 0, 0, 0, 0, 1, 44]), limit: None }"},
        {"price:[* TO *]", "EmptyQuery"},
        {"price:>*", "EmptyQuery"},
        {"price:[abc TO 10]", invalid("ExpectedInt(ParseIntError { kind: InvalidDigit })")},
        {"price:[abc TO *]", invalid("ExpectedInt(ParseIntError { kind: InvalidDigit })")},
        {"flag:true", "TermQuery(Term(field=3, type=Bool, true))"},
        {"flag:false", "TermQuery(Term(field=3, type=Bool, false))"},
        {"flag:True", invalid("ExpectedBool(ParseBoolError)")},
        {"date:\"2024-01-02T03:04:05Z\"", "TermQuery(Term(field=4, type=Date, 2024-01-02T03:04:05Z))"},
        {"date:>=2024-01-02T03:04:05Z", "RangeQuery { field: \"date\", value_type: Date, lower_bound: Included([151, 166, "
                                        "104, 183, 48, 1, 50, 0]), upper_bound: Unbounded, limit: None }"},
        {"date:ontem", invalid("DateFormatError(DateTimeParseError(\"ontem\"))")},
        {"casa^1.00000001", both("casa")},
        {"casa^2", "Boost(query=" + both("casa") + ", boost=2)"},
        {"x:1 y:2", invalid("FieldDoesNotExist(\"x\")")},
        {"title:*", invalid("UnsupportedQuery(\"Field exists query is not supported.\")")},
        {"price:IN [12 3]", "TermSetQuery { terms_map: {Field(2): [Term(field=2, type=U64, 3), Term(field=2, type=U64, 12)]} }"},
        {"title:(casa", invalid("SyntaxError(\"title:(casa\")")},
    };
    for (const Case& c : cases) {
        // The rows share one assertion and the loop goes on after a mismatch, so the query text
        // has to be attached for a failure to be traceable to its row.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(outcome(parser, c.text), c.expected);
    }
}

// Three parser settings are checked on the same few words: the default occurrence, a per-field
// boost and a per-field fuzzy setting.
TEST(QueryParserBuild, ConjunctionOffBoostsAndFuzzyFields) {
    // Built by hand because example_parser switches conjunction on. Left at its default, two
    // adjacent words become Should clauses, where the table above has Must.
    QueryParser parser(parser_schema(), {kTitle, kBodyText}, tokenizer_manager_default());
    EXPECT_EQ(outcome(parser, "casa azul"),
              "BooleanQuery { subqueries: [(Should, " + both("casa") + "), (Should, " + both("azul") + ")] }");
    // The boost belongs to the field, so it wraps title's term inside its Should clause and leaves
    // body's term bare. A boost written in the query, as in casa^2, wraps the whole two-field list
    // instead.
    parser.set_field_boost(kTitle, 2.0f);
    EXPECT_EQ(outcome(parser, "casa"), "BooleanQuery { subqueries: [(Should, Boost(query=" + term_query_text(0, "casa") +
                                           ", boost=2)), (Should, " + term_query_text(1, "casa") + ")] }");
    // A fresh parser keeps the title boost set above out of the fuzzy results; otherwise each
    // expected query would be wrapped in Boost.
    QueryParser fuzzy = example_parser();
    // The three values are the distance, whether a transposition costs one, and whether the word
    // is matched as a prefix, as the printed query shows.
    fuzzy.set_field_fuzzy(kTitle, FuzzySetting{1, true, false});
    EXPECT_EQ(outcome(fuzzy, "title:casa"),
              "FuzzyTermQuery { term: " + str_term(0, "casa") + ", distance: 1, transposition_cost_one: true, prefix: false }");
    // The fuzzy setting acts on single terms. The same field with a two-word text gives an
    // ordinary phrase query, with no distance in it.
    EXPECT_EQ(outcome(fuzzy, "title:\"casa azul\""), "PhraseQuery { field: Field(0), phrase_terms: [(0, " +
                                                         str_term(0, "casa") + "), (1, " + str_term(0, "azul") + ")], slop: 0 }");
    // Setting the field again replaces the earlier values as a whole: distance 2, no cheap
    // transposition, prefix on. Nothing of the first setting is left in the printed query.
    fuzzy.set_field_fuzzy(kTitle, FuzzySetting{2, false, true});
    EXPECT_EQ(outcome(fuzzy, "title:cas"),
              "FuzzyTermQuery { term: " + str_term(0, "cas") + ", distance: 2, transposition_cost_one: false, prefix: true }");
}

// Builds the resolved tree by hand, since the shapes wanted here are easier to state directly than
// to reach through query text. Three members cover a list that becomes empty by pruning, a literal
// that stays, and a boost around an empty list.
TEST(QueryParserBuild, PruningKeepsOrderAndDoesNotLookIntoBoosts) {
    ResolvedNode::Clauses inner;
    // The inner list is not empty itself, it holds one empty list. It can go only after its member
    // has gone, so this shows that pruning works from the leaves upwards.
    inner.members.push_back({Occurrence::Must, std::make_unique<ResolvedNode>(ResolvedNode::empty_clauses())});
    ResolvedNode::Clauses root;
    // Nodes own their members through unique pointers, so the lists are moved into the tree; inner
    // must not be used after this line.
    root.members.push_back({Occurrence::MustNot, std::make_unique<ResolvedNode>(ResolvedNode(std::move(inner)))});
    root.members.push_back({Occurrence::Should, std::make_unique<ResolvedNode>(ResolvedNode::literal(AllLiteral{}))});
    // Pruning stops at a boost, so this member survives although what it wraps is empty. The same
    // rule gives the Boost(query=EmptyQuery, boost=2) expected for "casa (.)^2" in the table
    // above.
    root.members.push_back({Occurrence::Must, std::make_unique<ResolvedNode>(ResolvedNode::boosted(ResolvedNode::empty_clauses(), 3.0f))});
    // The tree is consumed, and the result converts to false when nothing is left of it.
    const auto pruned = prune_empty_clauses(ResolvedNode(std::move(root)));
    // A fatal check, because the next line dereferences the result.
    ASSERT_TRUE(pruned);
    // The MustNot member has vanished with its whole subtree. The other two keep their occurrences
    // and their relative order.
    EXPECT_EQ(resolved_node_debug(*pruned), "Clauses([(Should, Literal(All)), (Must, Boost(Clauses([]), 3))])");
    // An empty root has no parent list to be removed from, so pruning answers with no tree at all.
    EXPECT_FALSE(prune_empty_clauses(ResolvedNode::empty_clauses()));
}

// The built queries run: each finds what its text says over a small index.
TEST(QueryParserBuild, BuiltQueriesSearchTheIndex) {
    // The index is built from the same schema function as the parser, so the field ids inside the
    // parsed queries fit the index.
    const Index index = Index::create_in_ram(parser_schema());
    // The index knows the analyser the parser's registry lacks, so documents can be written (copies of a
        // registry share its map).
    TokenizerManager(index.tokenizers()).register_analyzer("nope", *tokenizer_manager_default().get("default"));
    {
        // The expected lists below are bare doc ids without a segment, so the three documents must
        // get ids 0, 1 and 2 in one segment. A single indexing thread keeps them together and in
        // insertion order; with more threads they could be spread out.
        indexer::IndexWriter writer = MUST(index.writer_with_num_threads(1, 15'000'000));
        // The values sit on the edges of the queries below. Document 1 has 1'704'164'645 seconds,
        // exactly 2024-01-02T03:04:05Z, so it matches date:>= only if the bound is inclusive;
        // price 10 falls just outside [11 TO *].
        const struct {
            const char* title;
            const char* body;
            std::uint64_t price;
            bool flag;
            std::int64_t secs;
        } docs[] = {
            {"casa azul", "jardim", 10, true, 1'700'000'000},
            {"casa velha", "azul piscina", 250, false, 1'704'164'645},
            {"apartamento", "wi-fi rápido", 12, true, 1'800'000'000},
        };
        for (const auto& d : docs) {
            Document doc;
            doc.add_text(kTitle, d.title);
            doc.add_text(kBodyText, d.body);
            doc.add(kPrice, OwnedValue(d.price));
            doc.add(kFlag, OwnedValue(d.flag));
            doc.add(kDate, OwnedValue(DateTime::from_timestamp_secs(d.secs)));
            MUST(writer.add_document(std::move(doc)));
        }
        // Added documents become searchable only with a commit, so a failure here ends the test
        // before the searches can give misleading mismatches.
        const auto committed = writer.commit();
        ASSERT_TRUE(committed) << committed.error().display();
    }
    // The reader is opened after the commit and nothing is written later, so it needs no automatic
    // reloading.
    IndexReaderBuilder builder = index.reader_builder();
    builder.reload_policy(ReloadPolicy::Manual);
    // Building the reader consumes the builder, hence the move; the builder is finished after this
    // line.
    const IndexReader reader = MUST(std::move(builder).try_into());
    const Searcher searcher = reader.searcher();
    const QueryParser parser = example_parser();
    // "casa azul" finds document 1 with casa in the title and azul in the body, since each word
    // may match in either default field. The quoted phrase needs both words side by side in one
    // field, which leaves document 0. In "casa (.)^2" the second clause is a Must that matches
    // nothing, so the whole query matches nothing.
    const struct {
        const char* text;
        std::vector<std::uint32_t> docs;  // matching doc ids, any order
    } cases[] = {
        {"casa", {0, 1}},
        {"casa azul", {0, 1}},
        {"title:\"casa azul\"", {0}},
        {"wi-fi", {2}},
        {"price:[11 TO *]", {1, 2}},
        {"price:12", {2}},
        {"flag:true", {0, 2}},
        {"date:>=2024-01-02T03:04:05Z", {1, 2}},
        {"casa (.)^2", {}},
        {"casa -velha", {0}},
        {"*", {0, 1, 2}},
        {"", {}},
        {"price:IN [10 250]", {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto query = parser.parse_query(c.text);
        // Fatal, because the query is dereferenced next; a refused row therefore ends the whole
        // test.
        ASSERT_TRUE(query) << query.error().debug();
        // The limit of 10 is above the three documents in the index, so no match is cut off. The
        // double dereference goes through the result and then through the owning pointer.
        const auto hits = MUST(searcher.search(**query, TopScoreCollector(10)));
        std::vector<std::uint32_t> got;
        for (const ScoredDoc& hit : hits) got.push_back(hit.address.doc_id);
        // Hits come ranked by score. Sorting makes the comparison independent of scoring, and the
        // expected lists are written in ascending order to fit.
        std::ranges::sort(got);
        EXPECT_EQ(got, c.docs);
    }
}

}  // namespace
}  // namespace fendra
