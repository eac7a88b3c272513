#pragma once
// Facet: a hierarchical category, a path of steps ("/electronics/phones").
//
// Encoded form (stored values and term bytes): the steps joined by a zero byte, with no leading separator; the root
// facet has no steps and is the empty text. Zero bytes never occur inside a step read from text, so the join keeps
// the step boundaries, and the byte order of encoded forms is the order of the paths step by step.
//
// Text form: for each step, "/" and the step, where every "/" and every "\" inside the step is written "\/"; the
// root is "/". Reading: the text must start with "/"; each unescaped "/" ends a step; a backslash makes the next
// character part of the step and is dropped. So "\" inside a step reads back as "/", which stored data relies on.
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace fendra {

// The error of reading a facet from text; debug form FacetParseError("the text").
struct FacetParseError {
    std::string text;
    [[nodiscard]] std::string debug() const;
    friend bool operator==(const FacetParseError&, const FacetParseError&) = default;
};

class Facet {
public:
    // The root facet.
    Facet() = default;

    [[nodiscard]] static std::expected<Facet, FacetParseError> from_text(std::string_view text);
    // From its steps (which must hold no zero byte).
    [[nodiscard]] static Facet from_steps(std::span<const std::string_view> steps);
    // From the encoded form, unchecked (stored values carry it as is).
    [[nodiscard]] static Facet from_encoded(std::string encoded) { return Facet(std::move(encoded)); }

    [[nodiscard]] bool is_root() const noexcept { return m_encoded.empty(); }
    [[nodiscard]] const std::string& encoded() const noexcept { return m_encoded; }
    [[nodiscard]] std::string to_text() const { return encoded_facet_to_text(m_encoded); }

    // Text form of an encoded path (used by the term debug form, which has only the bytes).
    [[nodiscard]] static std::string encoded_facet_to_text(std::string_view encoded);

    friend bool operator==(const Facet&, const Facet&) = default;
    friend auto operator<=>(const Facet&, const Facet&) = default;

private:
    explicit Facet(std::string encoded) : m_encoded(std::move(encoded)) {}
    std::string m_encoded;
};

}  // namespace fendra
