#pragma once
// Pieces of user text turned into what queries hold, for the query parser: a facet path, base64 bytes, the terms
// of a set literal, and a clause list converted into queries. The parser's own conversions (a text into a term of
// a field, a syntax tree into a query) are handed in, so these keep no parser state.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fendra-common/src/base64.hpp"
#include "fendra/src/error/query_parser_error.hpp"
#include "fendra/src/query/query.hpp"
#include "fendra/src/schema/facet.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {

// The encoded facet (steps joined by 0x00, no leading separator; the root is empty) of a text such as "/a/b";
// the text must start with "/", and a backslash makes the next byte part of the step.
[[nodiscard]] std::expected<std::string, FacetParseError> parse_facet_text(std::string_view text);

// The bytes of a strict standard base64 text; the parser reports a failure as its ExpectedBase64 error.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Base64DecodeError> query_parser_decode_base64(
    std::string_view text);

// The parser's conversion of one text into a term of a field (at a JSON path for JSON fields).
using BoundaryTermForText =
    std::function<std::expected<Term, QueryParserError>(Field field, std::string_view json_path, std::string_view text)>;

struct SetLiteralTerms {
    std::vector<Term> terms;                // of the elements that converted, in element order
    std::vector<QueryParserError> errors;   // of those that did not, in element order
};

// Every element through the parser's conversion; failures are collected, not raised.
[[nodiscard]] SetLiteralTerms set_literal_terms(const BoundaryTermForText& boundary_term_for_text, Field field,
                                                std::string_view json_path, const std::vector<std::string>& elements);

// Each (occur, tree) through the parser's conversion, in order, the occur carried over; the first error stops.
template <typename Tree, typename Convert>
[[nodiscard]] std::expected<std::vector<std::pair<Occur, std::unique_ptr<Query>>>, QueryParserError>
convert_clauses(std::vector<std::pair<Occur, Tree>> clauses, Convert&& convert_to_query) {
    std::vector<std::pair<Occur, std::unique_ptr<Query>>> out;
    out.reserve(clauses.size());
    for (auto& [occur, tree] : clauses) {
        std::expected<std::unique_ptr<Query>, QueryParserError> query = convert_to_query(std::move(tree));
        if (!query) return std::unexpected(std::move(query.error()));
        out.emplace_back(occur, std::move(*query));
    }
    return out;
}

}  // namespace fendra
