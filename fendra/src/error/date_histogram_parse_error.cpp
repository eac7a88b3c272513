/*
 * Renders a parse failure from one lookup that pairs each kind with its debug name and its display
 * phrase, so both texts for a new kind are added in a single switch.
 */
#include "fendra/src/error/date_histogram_parse_error.hpp"

#include "fendra-common/src/debug_text.hpp"

namespace fendra {
namespace {

struct KindText {
    const char* name;
    const char* description;  // followed by the quoted value
};

KindText kind_text(DateHistogramParseError::Kind kind) {
    using K = DateHistogramParseError::Kind;
    switch (kind) {
        case K::UnitNotRecognized: return {"UnitNotRecognized", "unit not recognized in "};
        case K::NumberMissing: return {"NumberMissing", "number missing in "};
        case K::UnitMissing: return {"UnitMissing", "unit missing in "};
        // Each phrase brings its own trailing space, because display appends the quoted value
        // directly: 5x gives invalid offset "5x".
        case K::InvalidOffset: return {"InvalidOffset", "invalid offset "};
        case K::OutOfBounds: return {"OutOfBounds", "out of bounds: "};
    }
    return {"", ""};
}

}  // namespace

std::string DateHistogramParseError::display() const { return kind_text(m_kind).description + debug_quoted(m_value); }

std::string DateHistogramParseError::debug() const {
    return std::string(kind_text(m_kind).name) + "(" + debug_quoted(m_value) + ")";
}

}  // namespace fendra
