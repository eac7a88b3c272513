// Resolution of user-input trees against a schema: occurrences, targets and boosts, every field type's reading,
// ranges and term sets with their bounds, and the errors in the order they are met.
#include "fendra/src/query/query_parser/query_parser.hpp"

#include <gtest/gtest.h>

#include "fendra-query-grammar/src/query_grammar.hpp"
#include "fendra/tests/query/query_parser_fixture.hpp"

namespace fendra {
namespace {

using namespace fendra::testing;

// Tree and errors are kept side by side because resolution does not stop at an error: it puts a
// substitute in the tree and goes on, and the tests pin down both.
struct ResolveOutcome {
    std::string tree;
    std::vector<std::string> errors;
};

// Runs the grammar and the resolution but neither pruning nor query building. Empty clause lists
// therefore stay visible here as Clauses([]), where the end-to-end tests see them removed or
// turned into EmptyQuery.
ResolveOutcome resolve(const QueryParser& parser, std::string_view text) {
    const auto tree = query_grammar::grammar_parse_ast(text);
    // The fatal assertion macros need a function returning void, so a text the grammar refuses is
    // recorded as a failure here and the next line returns before the tree is dereferenced.
    EXPECT_TRUE(tree.has_value()) << text;
    if (!tree) return {};
    const Resolved<ResolvedNode> resolved = parser.resolve_tree(*tree);
    ResolveOutcome out{resolved_node_debug(resolved.value), {}};
    // Errors are copied in the order they were met, and the tests compare the lists in that order.
    for (const QueryParserError& e : resolved.errors) out.errors.push_back(e.debug());
    return out;
}

// These are initialised in order within this file, so kCasaBoth can be built from the two strings
// before it. str_term is a function and needs no initialisation of its own.
const std::string kCasaTitle = "Literal(Term(" + str_term(0, "casa") + "))";
const std::string kCasaBody = "Literal(Term(" + str_term(1, "casa") + "))";
// The resolved form of a bare word under two default fields, which the larger expected trees embed
// as one unit.
const std::string kCasaBoth = "Clauses([(Should, " + kCasaTitle + "), (Should, " + kCasaBody + ")])";

// An empty error list is a checked expectation too: a row with {} fails if resolution reports
// anything.
struct ResolveCase {
    const char* text;
    std::string tree;
    std::vector<std::string> errors;
};

// Covers the shape of the trees and how resolution recovers. Where the strict parser would give
// one refusal, each row here shows what stands in for the faulty part and which errors were
// gathered.
TEST(QueryParserResolve, TreesAndErrorsOfTheExamples) {
    const QueryParser parser = example_parser();
    // A faulty range bound becomes Unbounded and the other bound is kept, so price:[abc TO 10]
    // still reads as "up to 10". With price:[abc TO *] both sides end up open and the range
    // collapses to an empty list. When a clause list only excludes, a Should over all documents is
    // added so that the exclusion has something to subtract from; "casa OR -azul" shows that the
    // nested exclusion-only list is left as it is.
    const std::vector<ResolveCase> cases = {
        {"", "Clauses([])", {}},
        {"*", "Literal(All)", {}},
        {"casa", kCasaBoth, {}},
        {"title:casa", kCasaTitle, {}},
        {"casa azul",
         "Clauses([(Must, " + kCasaBoth + "), (Must, Clauses([(Should, Literal(Term(" + str_term(0, "azul") +
             "))), (Should, Literal(Term(" + str_term(1, "azul") + ")))]))])",
         {}},
        // Exclusion only: the error comes last and the tree gets every document but the excluded ones.
        {"-casa", "Clauses([(MustNot, " + kCasaBoth + "), (Should, Literal(All))])", {"AllButQueryForbidden"}},
        {"casa OR -azul", "Clauses([(Should, " + kCasaBoth + "), (Should, Clauses([(MustNot, Clauses([(Should, Literal(Term(" +
                              str_term(0, "azul") + "))), (Should, Literal(Term(" + str_term(1, "azul") + ")))]))]))])",
         {}},
        {".", "Clauses([])", {}},
        {"(.)^2", "Boost(Clauses([(Should, Literal(All))]), 2)", {"AllButQueryForbidden"}},
        {"price:[abc TO 10]",
         "Literal(Range { field: \"price\", value_type: U64, lower: Unbounded, upper: Included(Term(field=2, "
         "type=U64, 10)) })",
         {"ExpectedInt(ParseIntError { kind: InvalidDigit })"}},
        {"price:[abc TO *]", "Clauses([])", {"ExpectedInt(ParseIntError { kind: InvalidDigit })"}},
        // Empty members count as exclusions, so the exclusion-only error follows the two others.
        {"x:1 y:2", "Clauses([(Must, Clauses([])), (Must, Clauses([])), (Should, Literal(All))])",
         {"FieldDoesNotExist(\"x\")", "FieldDoesNotExist(\"y\")", "AllButQueryForbidden"}},
        {"casa^1.00000001", kCasaBoth, {}},
        {"casa^2", "Boost(" + kCasaBoth + ", 2)", {}},
        {"title:'casa'~3", kCasaTitle, {}},
        {"title:\"casa azul\"~2",
         "Literal(Phrase { terms: [(0, " + str_term(0, "casa") + "), (1, " + str_term(0, "azul") +
             ")], slop: 2, prefix: false })",
         {}},
        {"title:wi-fi",
         "Literal(Phrase { terms: [(0, " + str_term(0, "wi") + "), (1, " + str_term(0, "fi") + ")], slop: 0, prefix: false })",
         {}},
        {"title:\"casa azul\"*",
         "Literal(Phrase { terms: [(0, " + str_term(0, "casa") + "), (1, " + str_term(0, "azul") +
             ")], slop: 0, prefix: true })",
         {}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row is resolved once, and tree and errors are checked separately without stopping,
        // so one run shows whether the substitute, the error or both have changed.
        const ResolveOutcome got = resolve(parser, c.text);
        EXPECT_EQ(got.tree, c.tree);
        EXPECT_EQ(got.errors, c.errors);
    }
}

// The settings also tested end to end are checked here one stage earlier, showing that occurrences
// and field boosts are already part of the resolved tree and are not added when queries are built.
TEST(QueryParserResolve, ConjunctionOffGivesShouldAndBoostsWrapTheFieldsLiterals) {
    // Conjunction is left at its default, off. Only the outer occurrences depend on it: the two
    // fields of one word are joined by Should either way.
    QueryParser parser(parser_schema(), {kTitle, kBodyText}, tokenizer_manager_default());
    EXPECT_EQ(resolve(parser, "casa azul").tree,
              "Clauses([(Should, " + kCasaBoth + "), (Should, Clauses([(Should, Literal(Term(" + str_term(0, "azul") +
                  "))), (Should, Literal(Term(" + str_term(1, "azul") + ")))]))])");
    parser.set_field_boost(kTitle, 2.0f);
    // A float near 1 has steps of about 0.0000001, so this value is stored as exactly 1. The
    // expected tree has no Boost around body, which shows that the comparison is made on the
    // float.
    parser.set_field_boost(kBodyText, 1.00000001f);  // 1.0 as a float: no boost
    EXPECT_EQ(resolve(parser, "casa").tree,
              "Clauses([(Should, Boost(" + kCasaTitle + ", 2)), (Should, " + kCasaBody + ")])");
}

// The error belongs to the leaf without a field, not to the query: casa is replaced by an empty
// list in its Should slot, and title:azul beside it still resolves to its term.
TEST(QueryParserResolve, WithoutDefaultFieldsAFieldlessTextIsAnError) {
    // The empty default-field list is what makes the fieldless word unresolvable; the schema
    // itself has text fields in plenty.
    const QueryParser parser(parser_schema(), {}, tokenizer_manager_default());
    const ResolveOutcome got = resolve(parser, "casa title:azul");
    EXPECT_EQ(got.errors, std::vector<std::string>{"NoDefaultFieldDeclared"});
    EXPECT_EQ(got.tree, "Clauses([(Should, Clauses([])), (Should, Literal(Term(" + str_term(0, "azul") + ")))])");
}

// Every field type through a text leaf, a range bound and a term-set element.
TEST(QueryParserResolve, ValuesOfEveryFieldType) {
    // Default fields and conjunction play no part in these rows, since each text names its field
    // and holds one clause.
    const QueryParser parser = example_parser();
    // Limits are tested on both sides: -9223372036854775808 is the smallest i64 and one less is
    // NegOverflow. The date at 03:04:05.9+01:00 is stored in UTC and in whole seconds, giving
    // 02:04:05Z. In base64, YWJ= fails because its last letter leaves a non-zero bit beyond the
    // two bytes it encodes; 2 is its position and 74 the code of J. An IPv4 address is held in its
    // IPv6-mapped form. A leaf that cannot be read leaves an empty list in its place.
    const std::vector<ResolveCase> cases = {
        {"price:12", "Literal(Term(Term(field=2, type=U64, 12)))", {}},
        {"price:+12", "Literal(Term(Term(field=2, type=U64, 12)))", {}},
        {"price:-12", "Clauses([])", {"ExpectedInt(ParseIntError { kind: InvalidDigit })"}},
        {"price:999999999999999999999", "Clauses([])", {"ExpectedInt(ParseIntError { kind: PosOverflow })"}},
        {"saldo:-9223372036854775808", "Literal(Term(Term(field=7, type=I64, -9223372036854775808)))", {}},
        {"saldo:-9223372036854775809", "Clauses([])", {"ExpectedInt(ParseIntError { kind: NegOverflow })"}},
        {"nota:2.5e1", "Literal(Term(Term(field=8, type=F64, 25.0)))", {}},
        {"nota:abc", "Clauses([])", {"ExpectedFloat(ParseFloatError { kind: Invalid })"}},
        {"flag:true", "Literal(Term(Term(field=3, type=Bool, true)))", {}},
        {"flag:True", "Clauses([])", {"ExpectedBool(ParseBoolError)"}},
        {"date:\"2024-01-02T03:04:05.9+01:00\"", "Literal(Term(Term(field=4, type=Date, 2024-01-02T02:04:05Z)))", {}},
        {"date:ontem", "Clauses([])", {"DateFormatError(DateTimeParseError(\"ontem\"))"}},
        {"blob:YWI=", "Literal(Term(Term(field=9, type=Bytes, [97, 98])))", {}},
        {"blob:YWJ=", "Clauses([])", {"ExpectedBase64(InvalidLastSymbol(2, 74))"}},
        {"ip:\"10.0.0.1\"", "Literal(Term(Term(field=10, type=IpAddr, ::ffff:10.0.0.1)))", {}},
        {"ip:nope", "Clauses([])", {"IpFormatError(AddrParseError(Ip))"}},
        {"tag:/a/b", "Literal(Term(Term(field=11, type=Facet, Facet(/a/b))))", {}},
        {"tag:a", "Clauses([])", {"FacetFormatError(FacetParseError(\"a\"))"}},
        {"stored:casa", "Clauses([])", {"FieldNotIndexed(\"stored\")"}},
        {"rank:3", "Clauses([])", {"FieldNotIndexed(\"rank\")"}},
        {"odd:casa", "Clauses([])", {"UnknownTokenizer { tokenizer: \"nope\", field: \"odd\" }"}},
        {"flat:wi-fi", "Clauses([])", {"FieldDoesNotHavePositionsIndexed(\"flat\")"}},
        {"title.x:casa", "Clauses([])", {"FieldDoesNotExist(\"title.x\")"}},
        {"title:'casa'*", "Clauses([])",
         {"PhrasePrefixRequiresAtLeastTwoTerms { phrase: \"casa\", tokenizer: \"default\" }"}},
        {"title:casa*", "Literal(Term(" + str_term(0, "casa") + "))", {}},
        {"title:*", "Clauses([])", {"UnsupportedQuery(\"Field exists query is not supported.\")"}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Going through the grammar as well means that quotes, signs and the dot in title.x reach
        // the resolver just as they do for a real query.
        const ResolveOutcome got = resolve(parser, c.text);
        EXPECT_EQ(got.tree, c.tree);
        EXPECT_EQ(got.errors, c.errors);
    }
}

// Ranges and sets have several values each, so these rows also show how many errors one clause can
// give and what survives of it.
TEST(QueryParserResolve, RangesAndTermSets) {
    const QueryParser parser = example_parser();
    // The bound as it prints inside a resolved range: still a whole term with field and type,
    // where the built query prints bare value bytes.
    const std::string price10 = "Term(field=2, type=U64, 10)";
    // Bounds are resolved one at a time, so a field that cannot take them gives the same error
    // twice, while an unknown or absent field is reported once. A text bound must be a single
    // token: b-c splits in two and turns into Unbounded. rank is fast but not indexed, and a range
    // accepts it although rank:3 is refused. In a set, a bad element is dropped and the rest kept;
    // [x] leaves a set without terms, not an empty clause list.
    const std::vector<ResolveCase> cases = {
        {"price:[10 TO *]",
         "Literal(Range { field: \"price\", value_type: U64, lower: Included(" + price10 + "), upper: Unbounded })", {}},
        {"price:{10 TO 20]",
         "Literal(Range { field: \"price\", value_type: U64, lower: Excluded(" + price10 +
             "), upper: Included(Term(field=2, type=U64, 20)) })",
         {}},
        {"price:[* TO *]", "Clauses([])", {}},
        {"price:>*", "Clauses([])", {}},
        {"rank:>3", "Literal(Range { field: \"rank\", value_type: U64, lower: Excluded(Term(field=14, type=U64, 3)), "
                    "upper: Unbounded })",
         {}},
        {">10", "Clauses([])", {"UnsupportedQuery(\"Range query need to target a specific field.\")"}},
        {"nada:[1 TO 2]", "Clauses([])", {"FieldDoesNotExist(\"nada\")"}},
        {"title:[a TO b-c]",
         "Literal(Range { field: \"title\", value_type: Str, lower: Included(" + str_term(0, "a") + "), upper: Unbounded })",
         {"UnsupportedQuery(\"Range query boundary cannot have multiple tokens: \\\"b-c\\\".\")"}},
        {"price.x:[1 TO 2]", "Clauses([])",
         {"UnsupportedQuery(\"Json path is not supported for field \\\"price\\\"\")",
          "UnsupportedQuery(\"Json path is not supported for field \\\"price\\\"\")"}},
        {"attrs:[1 TO 2]", "Clauses([])",
         {"UnsupportedQuery(\"Range query are not supported on json field.\")",
          "UnsupportedQuery(\"Range query are not supported on json field.\")"}},
        {"stored:[a TO b]", "Clauses([])", {"FieldNotIndexed(\"stored\")", "FieldNotIndexed(\"stored\")"}},
        {"price:IN [1 x 3]",
         "Literal(Set { terms: [Term(field=2, type=U64, 1), Term(field=2, type=U64, 3)], field: Field(2), value_type: U64 })",
         {"ExpectedInt(ParseIntError { kind: InvalidDigit })"}},
        {"price:IN [x]", "Literal(Set { terms: [], field: Field(2), value_type: U64 })",
         {"ExpectedInt(ParseIntError { kind: InvalidDigit })"}},
        {"IN [a b]", "Clauses([])", {"UnsupportedQuery(\"Term set query need to target a specific field.\")"}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.text);
        const ResolveOutcome got = resolve(parser, c.text);
        EXPECT_EQ(got.tree, c.tree);
        // The number of errors matters as much as their text here, because a vector comparison
        // also fails when a repeated bound error is reported once instead of twice.
        EXPECT_EQ(got.errors, c.errors);
    }
}

// A JSON field takes the rest of a dotted name as a path, and the type of a value is not fixed by
// the schema, so one text may yield several terms.
TEST(QueryParserResolve, JsonFieldsTakeTypedValuesAndUnknownNamesAsPaths) {
    // Field 12 is attrs. It has to be among the default fields for the unknown-name case below;
    // title is there to show that a text field does not take part in that case.
    QueryParser parser(parser_schema(), {kTitle, Field{12}}, tokenizer_manager_default());
    const ResolveOutcome named = resolve(parser, "attrs.cor:azul");
    EXPECT_TRUE(named.errors.empty());
    // The name is split into the field attrs and the path cor. The word has no numeric or other
    // typed reading, so a single string term remains and no clause list is needed.
    EXPECT_EQ(named.tree, "Literal(Term(Term(field=12, type=Json, path=cor, type=Str, \"azul\")))");
    // An unknown name is a path of the JSON default field.
    const ResolveOutcome path = resolve(parser, "cor:azul");
    // Comparing with the earlier tree states the rule directly: cor:azul means the same as
    // attrs.cor:azul. title adds nothing, as it cannot hold a path.
    EXPECT_EQ(path.tree, named.tree);
    const ResolveOutcome typed = resolve(parser, "attrs.n:12");
    // The text 12 could have been indexed as a number or as a string, so both terms are offered as
    // Should clauses, the typed one first.
    EXPECT_EQ(typed.tree, "Clauses([(Should, Literal(Term(Term(field=12, type=Json, path=n, type=I64, 12)))), (Should, "
                          "Literal(Term(Term(field=12, type=Json, path=n, type=Str, \"12\"))))])");
    // Two tokens under one path make a phrase. Each term repeats the path, and the positions count
    // the tokens from 0.
    const ResolveOutcome phrase = resolve(parser, "attrs.t:\"casa azul\"~4");
    EXPECT_EQ(phrase.tree, "Literal(Phrase { terms: [(0, Term(field=12, type=Json, path=t, type=Str, \"casa\")), (1, "
                           "Term(field=12, type=Json, path=t, type=Str, \"azul\"))], slop: 0, prefix: false })");
}

}  // namespace
}  // namespace fendra
