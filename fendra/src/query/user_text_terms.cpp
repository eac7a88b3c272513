/*
 * Converts pieces of user text for the query parser, returning failures as values: the facet and
 * base64 helpers pass on their decoder's error, while a set literal gathers its errors beside the
 * terms that converted.
 */
#include "fendra/src/query/user_text_terms.hpp"

namespace fendra {

std::expected<std::string, FacetParseError> parse_facet_text(std::string_view text) {
    auto facet = Facet::from_text(text);
    if (!facet) return std::unexpected(std::move(facet.error()));
    return facet->encoded();
}

std::expected<std::vector<std::uint8_t>, Base64DecodeError> query_parser_decode_base64(std::string_view text) {
    return decode_base64(text);
}

SetLiteralTerms set_literal_terms(const BoundaryTermForText& boundary_term_for_text, Field field,
                                  std::string_view json_path, const std::vector<std::string>& elements) {
    SetLiteralTerms out;
    for (const std::string& element : elements) {
        // The two output lists do not line up with the elements: if the second of three fails,
        // terms holds the first and third, and errors holds one entry.
        auto term = boundary_term_for_text(field, json_path, element);
        if (term) {
            out.terms.push_back(std::move(*term));
        } else {
            out.errors.push_back(std::move(term.error()));
        }
    }
    return out;
}

}  // namespace fendra
