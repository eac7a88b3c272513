/*
 * Converts facets between their slash-separated text and the zero-joined encoded form, each
 * direction in a single pass over the characters.
 */
#include "fendra/src/schema/facet.hpp"

#include "fendra-common/src/debug_text.hpp"

namespace fendra {

std::string FacetParseError::debug() const {
    return "FacetParseError(" + debug_quoted(text) + ")";
}

std::expected<Facet, FacetParseError> Facet::from_text(std::string_view text) {
    if (text.empty() || text.front() != '/') return std::unexpected(FacetParseError{std::string(text)});
    std::string encoded;
    encoded.reserve(text.size());
    if (text.size() == 1) return Facet();
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            // Advancing the index here takes the next character as it stands, so `/a\/b/c` encodes
            // as "a/b", a zero byte and "c". A backslash at the very end of the text adds nothing.
            if (++i < text.size()) encoded += text[i];
        } else if (c == '/') {
            encoded += '\0';
        } else {
            encoded += c;
        }
    }
    return Facet(std::move(encoded));
}

Facet Facet::from_steps(std::span<const std::string_view> steps) {
    std::string encoded;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The separator goes before every step but the first, so an empty list, and also a single
        // empty step, gives the root's encoding.
        if (i > 0) encoded += '\0';
        encoded += steps[i];
    }
    return Facet(std::move(encoded));
}

std::string Facet::encoded_facet_to_text(std::string_view encoded) {
    if (encoded.empty()) return "/";
    std::string out = "/";
    out.reserve(encoded.size() + 1);
    for (const char c : encoded) {
        if (c == '\0') {
            out += '/';
        } else if (c == '/' || c == '\\') {
            out += "\\/";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace fendra
