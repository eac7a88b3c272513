// Query terms from user text: facet paths, base64 through the parser's entry point, set literals with a parser
// conversion that fails on some elements, and clause conversion keeping the occurs and stopping at an error.
#include "fendra/src/query/user_text_terms.hpp"

#include <gtest/gtest.h>

#include <charconv>

#include "fendra/src/query/all_query.hpp"
#include "fendra/src/query/empty_query.hpp"

namespace fendra {
namespace {

// The helpers that turn user text into query terms are called directly here, without a whole
// parser around them. Facet and base64 texts go in as literals, and the result is either the
// decoded value or an error that is compared in detail. Set literals and clauses take a conversion
// callback, which the tests supply as small lambdas that fail on chosen inputs. That shows the
// difference between the two: a set literal gathers the errors and goes on, while clause
// conversion gives back the first error alone.
TEST(ParseFacetText, ReadsStepsAndRefusesTextsWithoutTheLeadingSlash) {
    struct Case {
        const char* name;
        std::string_view text;
        // nullopt marks a text that must be refused. The root path succeeds with an empty string,
        // so the check below asks whether a value is present, not whether it is empty.
        std::optional<std::string> encoded;
    };
    // The two-step case passes its length, 3, because a zero byte separates the steps and a plain
    // C string would end after "x".
    const Case cases[] = {
        {"root", "/", ""},
        {"two steps", "/x/y", std::string("x\0y", 3)},
        {"escaped slash", "/a\\/b", "a/b"},
        {"escaped backslash", "/a\\\\b", "a\\b"},
        {"empty", "", std::nullopt},
        {"no leading slash", "a/b", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_facet_text(c.text);
        if (c.encoded) {
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, *c.encoded);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().text, c.text);  // the whole text
        }
    }
}

TEST(QueryParserDecodeBase64, PassesTheDecoderErrorOn) {
    const auto hi = query_parser_decode_base64("aGk=");
    ASSERT_TRUE(hi);
    EXPECT_EQ(std::string(hi->begin(), hi->end()), "hi");
    // Three characters are not a full group of four, so the missing "=" is an error and is not
    // filled in.
    EXPECT_EQ(query_parser_decode_base64("aGk").error().debug(), "InvalidPadding");
    // The numbers are the zero-based position and the value of the bad byte: "-" stands at 1 and
    // is 45 in ASCII.
    EXPECT_EQ(query_parser_decode_base64("a-k=").error().debug(), "InvalidByte(1, 45)");
}

TEST(SetLiteralTerms, CollectsTermsAndErrorsInElementOrder) {
    const Field field{4};
    std::vector<std::string> seen_paths;
    const BoundaryTermForText as_u64 = [&](Field f, std::string_view path,
                                           std::string_view text) -> std::expected<Term, QueryParserError> {
        // Recorded before the number is read, so elements that fail are counted too; hence four
        // paths for two terms.
        seen_paths.emplace_back(path);
        std::uint64_t v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // from_chars stops at the first character it can't use and still reports success, so "1x"
        // would pass as 1 without the check on end.
        if (ec != std::errc() || end != text.data() + text.size())
            return std::unexpected(
                QueryParserError::with_parse_error(QueryParserError::Kind::ExpectedInt, "ParseIntError"));
        return Term::from_field_u64(f, v);
    };
    const SetLiteralTerms got = set_literal_terms(as_u64, field, "p", {"1", "x", "3", "y"});
    EXPECT_EQ(got.terms, (std::vector<Term>{Term::from_field_u64(field, 1), Term::from_field_u64(field, 3)}));
    ASSERT_EQ(got.errors.size(), 2u);
    EXPECT_EQ(got.errors[0].kind(), QueryParserError::Kind::ExpectedInt);
    EXPECT_EQ(seen_paths, (std::vector<std::string>{"p", "p", "p", "p"}));
    EXPECT_TRUE(set_literal_terms(as_u64, field, "", {}).terms.empty());
}

TEST(ConvertClauses, KeepsTheOccursAndStopsAtTheFirstError) {
    auto convert = [](std::string tree) -> std::expected<std::unique_ptr<Query>, QueryParserError> {
        if (tree == "all") return std::make_unique<AllQuery>();
        if (tree == "none") return std::make_unique<EmptyQuery>();
        // The error carries the clause's own text, which lets the test tell which clause it came
        // from.
        return std::unexpected(QueryParserError::with_text(QueryParserError::Kind::SyntaxError, tree));
    };
    auto ok = convert_clauses<std::string>({{Occur::MustNot, "all"}, {Occur::Should, "none"}}, convert);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[0].first, Occur::MustNot);
    EXPECT_EQ((*ok)[0].second->debug(), "AllQuery");
    EXPECT_EQ((*ok)[1].first, Occur::Should);
    EXPECT_EQ((*ok)[1].second->debug(), "EmptyQuery");
    // Two clauses would fail, with different texts; getting "?" back shows that the earlier error
    // wins over "!".
    auto bad = convert_clauses<std::string>({{Occur::Must, "all"}, {Occur::Must, "?"}, {Occur::Must, "!"}}, convert);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().debug(), QueryParserError::with_text(QueryParserError::Kind::SyntaxError, "?").debug());
}

}  // namespace
}  // namespace fendra
