/*
 * Builds query parse errors and renders their debug text. Every kind belongs to one shape, which
 * says what its two string slots hold. The general factories check the shape before storing
 * anything, and debug() picks its output format by the same shape, so shape_of() keeps
 * construction and rendering in step. A new kind must be added both there and in the name table.
 */
#include "fendra/src/error/query_parser_error.hpp"

#include "fendra-common/src/debug_text.hpp"
#include "fendra-common/src/fatal.hpp"

namespace fendra {
namespace {

using Kind = QueryParserError::Kind;

// Bare uses no slot; Text holds raw text in the first; ParseError holds text already in debug form
// in the first; Named fills both and prints them with field names.
enum class Shape { Bare, Text, ParseError, Named };

Shape shape_of(Kind kind) {
    switch (kind) {
        case Kind::AllButQueryForbidden:
        case Kind::NoDefaultFieldDeclared:
        case Kind::RangeMustNotHavePhrase: return Shape::Bare;
        case Kind::SyntaxError:
        case Kind::UnsupportedQuery:
        case Kind::FieldDoesNotExist:
        case Kind::FieldNotIndexed:
        case Kind::FieldDoesNotHavePositionsIndexed: return Shape::Text;
        case Kind::ExpectedInt:
        case Kind::ExpectedBase64:
        case Kind::ExpectedFloat:
        case Kind::ExpectedBool:
        case Kind::DateFormatError:
        case Kind::FacetFormatError:
        case Kind::IpFormatError: return Shape::ParseError;
        case Kind::PhrasePrefixRequiresAtLeastTwoTerms:
        case Kind::UnknownTokenizer: return Shape::Named;
    }
    // Reached only when the value is none of the enumerators.
    return Shape::Bare;
}

}  // namespace

std::string_view query_parser_error_kind_name(Kind kind) noexcept {
    switch (kind) {
        case Kind::SyntaxError: return "SyntaxError";
        case Kind::UnsupportedQuery: return "UnsupportedQuery";
        case Kind::FieldDoesNotExist: return "FieldDoesNotExist";
        case Kind::ExpectedInt: return "ExpectedInt";
        case Kind::ExpectedBase64: return "ExpectedBase64";
        case Kind::ExpectedFloat: return "ExpectedFloat";
        case Kind::ExpectedBool: return "ExpectedBool";
        case Kind::AllButQueryForbidden: return "AllButQueryForbidden";
        case Kind::NoDefaultFieldDeclared: return "NoDefaultFieldDeclared";
        case Kind::FieldNotIndexed: return "FieldNotIndexed";
        case Kind::FieldDoesNotHavePositionsIndexed: return "FieldDoesNotHavePositionsIndexed";
        case Kind::PhrasePrefixRequiresAtLeastTwoTerms: return "PhrasePrefixRequiresAtLeastTwoTerms";
        case Kind::UnknownTokenizer: return "UnknownTokenizer";
        case Kind::RangeMustNotHavePhrase: return "RangeMustNotHavePhrase";
        case Kind::DateFormatError: return "DateFormatError";
        case Kind::FacetFormatError: return "FacetFormatError";
        case Kind::IpFormatError: return "IpFormatError";
    }
    return "SyntaxError";
}

// The three general factories reject a kind of the wrong shape, since debug() would otherwise drop
// its payload or format it wrongly. Named kinds pass none of these checks and have their own
// factories below.
QueryParserError QueryParserError::bare(Kind kind) {
    FENDRA_CHECK(shape_of(kind) == Shape::Bare, "QueryParserError::bare: this kind carries a payload");
    return {kind, {}, {}};
}

QueryParserError QueryParserError::with_text(Kind kind, std::string text) {
    FENDRA_CHECK(shape_of(kind) == Shape::Text, "QueryParserError::with_text: this kind carries no text");
    return {kind, std::move(text), {}};
}

QueryParserError QueryParserError::with_parse_error(Kind kind, std::string parse_error_debug) {
    FENDRA_CHECK(shape_of(kind) == Shape::ParseError, "QueryParserError::with_parse_error: not a parse-error kind");
    return {kind, std::move(parse_error_debug), {}};
}

// Quotes the text here because debug() copies ParseError payloads unchanged. The result has the
// form FacetFormatError(FacetParseError(<quoted text>)).
QueryParserError QueryParserError::facet_format_error(std::string_view offending_text) {
    return {Kind::FacetFormatError, "FacetParseError(" + debug_quoted(offending_text) + ")", {}};
}

// The first slot is the phrase and the second the tokenizer. Both are strings, so swapped
// arguments would still compile.
QueryParserError QueryParserError::phrase_prefix_requires_at_least_two_terms(std::string phrase,
                                                                             std::string tokenizer) {
    return {Kind::PhrasePrefixRequiresAtLeastTwoTerms, std::move(phrase), std::move(tokenizer)};
}

// Here the tokenizer takes the first slot and the field the second, so the meaning of a slot
// depends on the kind.
QueryParserError QueryParserError::unknown_tokenizer(std::string tokenizer, std::string field) {
    return {Kind::UnknownTokenizer, std::move(tokenizer), std::move(field)};
}

std::string QueryParserError::debug() const {
    std::string out(query_parser_error_kind_name(m_kind));
    switch (shape_of(m_kind)) {
        case Shape::Bare: break;
        case Shape::Text:
            out += '(';
            append_debug_quoted(out, m_first);
            out += ')';
            break;
        case Shape::ParseError:
            out += '(';
            // Added without quoting, because the payload is already a debug form and would
            // otherwise be escaped twice.
            out += m_first;
            out += ')';
            break;
        case Shape::Named:
            // The labels must follow the slot order set by the two factories above; any Named kind
            // other than UnknownTokenizer gets the phrase labels.
            out += m_kind == Kind::UnknownTokenizer ? " { tokenizer: " : " { phrase: ";
            append_debug_quoted(out, m_first);
            out += m_kind == Kind::UnknownTokenizer ? ", field: " : ", tokenizer: ";
            append_debug_quoted(out, m_second);
            out += " }";
            break;
    }
    return out;
}

}  // namespace fendra
