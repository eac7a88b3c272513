#pragma once
// QueryParserError: why a query text did not parse. Its debug form is the only text it shows; FendraError converts
// from it into InvalidArgument "Query is invalid. <debug>".
//   AllButQueryForbidden
//   SyntaxError("unexpected ')'")
//   UnknownTokenizer { tokenizer: "qel_pt", field: "titulo" }
// The parse-error payloads (int, float, bool, base64, date, facet, IP) are given already in their debug form.
#include <string>
#include <string_view>

namespace fendra {

class QueryParserError {
public:
    enum class Kind {
        SyntaxError,
        UnsupportedQuery,
        FieldDoesNotExist,
        ExpectedInt,
        ExpectedBase64,
        ExpectedFloat,
        ExpectedBool,
        AllButQueryForbidden,
        NoDefaultFieldDeclared,
        FieldNotIndexed,
        FieldDoesNotHavePositionsIndexed,
        PhrasePrefixRequiresAtLeastTwoTerms,
        UnknownTokenizer,
        RangeMustNotHavePhrase,
        DateFormatError,
        FacetFormatError,
        IpFormatError,
    };

    // Variants without payload: AllButQueryForbidden, NoDefaultFieldDeclared, RangeMustNotHavePhrase.
    [[nodiscard]] static QueryParserError bare(Kind kind);
    // Variants with a string payload: SyntaxError, UnsupportedQuery, FieldDoesNotExist, FieldNotIndexed,
    // FieldDoesNotHavePositionsIndexed.
    [[nodiscard]] static QueryParserError with_text(Kind kind, std::string text);
    // Variants wrapping a parse error: ExpectedInt, ExpectedBase64, ExpectedFloat, ExpectedBool, DateFormatError,
    // FacetFormatError, IpFormatError; `parse_error_debug` is that error's debug form.
    [[nodiscard]] static QueryParserError with_parse_error(Kind kind, std::string parse_error_debug);
    // FacetFormatError around the schema's facet parse error for `offending_text`.
    [[nodiscard]] static QueryParserError facet_format_error(std::string_view offending_text);
    [[nodiscard]] static QueryParserError phrase_prefix_requires_at_least_two_terms(std::string phrase,
                                                                                    std::string tokenizer);
    [[nodiscard]] static QueryParserError unknown_tokenizer(std::string tokenizer, std::string field);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] std::string debug() const;

private:
    QueryParserError(Kind kind, std::string first, std::string second)
        : m_kind(kind), m_first(std::move(first)), m_second(std::move(second)) {}

    Kind m_kind;
    std::string m_first;
    std::string m_second;
};

[[nodiscard]] std::string_view query_parser_error_kind_name(QueryParserError::Kind kind) noexcept;

}  // namespace fendra
