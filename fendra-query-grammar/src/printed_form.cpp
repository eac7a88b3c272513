/*
 * Turns a query tree, or a single leaf or bound of one, into nested text that names each part and
 * its values. The public overloads start an empty string and pass it by reference down the append
 * helpers, which write at its end, so the order of calls is the order of the output. Nodes recurse
 * into child nodes until they reach leaves, and leaves hand their bounds and optional fields to
 * smaller helpers. Text values go through one quoting function and boost factors through one
 * number writer, so both look the same wherever they occur.
 */
#include "fendra-query-grammar/src/printed_form.hpp"

#include "fendra-common/src/debug_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace fendra::query_grammar {

namespace {

// Keeps an absent value apart from a present but empty one: the first gives None, the second still
// gets the Some wrapper.
void append_optional_text(std::string& out, const std::optional<std::string>& text) {
    if (!text) {
        out += "None";
        return;
    }
    out += "Some(";
    append_quoted_text(out, *text);
    out += ')';
}

void append_leaf(std::string& out, const InputLeaf& leaf);
void append_node(std::string& out, const InputNode& node);

void append_bound(std::string& out, const InputBound& bound) {
    switch (bound.kind) {
    case InputBound::Kind::Included:
        out += "Included(";
        break;
    case InputBound::Kind::Excluded:
        out += "Excluded(";
        break;
    case InputBound::Kind::Unbounded:
        // An open bound returns before the value is written, since it has none to show. The query
        // [* TO 5] thus prints its lower bound as Unbounded, while >=* prints Included with the
        // star as its text.
        out += "Unbounded";
        return;
    }
    append_quoted_text(out, bound.value);
    out += ')';
}

// The kinds are tested one by one, so a kind added to the content without a branch here would
// compile and print nothing.
void append_leaf(std::string& out, const InputLeaf& leaf) {
    if (const auto* text = std::get_if<InputLeaf::Text>(&leaf.content)) {
        out += "Text { field: ";
        append_optional_text(out, text->field);
        out += ", text: ";
        append_quoted_text(out, text->text);
        out += ", quote: ";
        out += printed_form(text->quote);
        out += ", slop: ";
        out += std::to_string(text->slop);
        out += ", prefix: ";
        out += text->prefix ? "true" : "false";
        out += " }";
    } else if (std::holds_alternative<InputLeaf::MatchAll>(leaf.content)) {
        out += "MatchAll";
    } else if (const auto* range = std::get_if<InputLeaf::Range>(&leaf.content)) {
        out += "Range { field: ";
        append_optional_text(out, range->field);
        out += ", lower: ";
        append_bound(out, range->lower);
        out += ", upper: ";
        append_bound(out, range->upper);
        out += " }";
    } else if (const auto* set = std::get_if<InputLeaf::TermSet>(&leaf.content)) {
        out += "TermSet { field: ";
        append_optional_text(out, set->field);
        out += ", terms: [";
        for (std::size_t i = 0; i < set->terms.size(); ++i) {
            if (i > 0) out += ", ";
            append_quoted_text(out, set->terms[i]);
        }
        out += "] }";
    } else if (const auto* exists = std::get_if<InputLeaf::FieldExists>(&leaf.content)) {
        out += "FieldExists { field: ";
        append_quoted_text(out, exists->field);
        out += " }";
    }
}

// Recurses once per nested group or boost, so stack use grows with the depth of the tree. A group
// without members prints as Group([]).
void append_node(std::string& out, const InputNode& node) {
    if (const auto* group = node.as_group()) {
        out += "Group([";
        for (std::size_t i = 0; i < group->members.size(); ++i) {
            const GroupMember& member = group->members[i];
            if (i > 0) out += ", ";
            out += '(';
            if (member.occurrence) {
                out += "Some(";
                out += occurrence_name(*member.occurrence);
                out += ')';
            } else {
                // No sign was recorded for this member, which stays distinct from an explicit
                // Some(Should).
                out += "None";
            }
            out += ", ";
            append_node(out, member.node);
            out += ')';
        }
        out += "])";
    } else if (const auto* leaf = node.as_leaf()) {
        out += "Leaf(";
        append_leaf(out, *leaf->leaf);
        out += ')';
    } else if (const auto* boosted = node.as_boosted()) {
        out += "Boosted(";
        append_node(out, *boosted->node);
        out += ", ";
        append_float(out, boosted->factor);
        out += ')';
    }
}

}  // namespace

std::string_view printed_form(QuoteKind quote) {
    switch (quote) {
    case QuoteKind::SingleQuoted: return "SingleQuoted";
    case QuoteKind::DoubleQuoted: return "DoubleQuoted";
    case QuoteKind::Unquoted: return "Unquoted";
    }
    return "Unquoted";
}

void append_quoted_text(std::string& out, std::string_view text) { append_debug_quoted(out, text); }

void append_float(std::string& out, double value) {
    // NaN and infinity are handled first because their digits would otherwise pick up the ".0"
    // suffix below. Infinity does occur: the parser yields it for a boost too large for a double.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    (void)error;  // 32 bytes hold any shortest double form
    const std::string_view written(digits, static_cast<std::size_t>(end - digits));
    out += written;
    // Marks whole numbers as floating point: 2 is written as "2" and becomes "2.0", while 2.5 and
    // 1e+30 stay as they are.
    if (written.find_first_of(".e") == std::string_view::npos) out += ".0";
}

std::string printed_form(const InputNode& node) {
    std::string out;
    append_node(out, node);
    return out;
}

std::string printed_form(const InputLeaf& leaf) {
    std::string out;
    append_leaf(out, leaf);
    return out;
}

std::string printed_form(const InputBound& bound) {
    std::string out;
    append_bound(out, bound);
    return out;
}

}  // namespace fendra::query_grammar
