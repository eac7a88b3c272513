/*
 * Walks a resolved query tree recursively, either to print it as one line of text or to decide
 * whether anything in it can match other than by exclusion. Printing goes from nodes to literals
 * to bounds to terms, and each level wraps the text returned by the one below. Both walks only
 * read the tree, keep no state between calls, and recurse as deep as the tree is nested.
 */
#include "fendra/src/query/query_parser/resolved_node.hpp"

#include "fendra/src/schema/term.hpp"

namespace fendra {

namespace {

// A term for which term_debug yields no value still gets a placeholder, so printing a tree does
// not fail on it.
std::string term_text(const Term& term) { return term_debug(term).value_or("Term(<invalid>)"); }

// The term of an Unbounded end is meaningless, so that case leaves the switch and prints the bare
// word without touching the term.
std::string bound_text(const TermBound& bound) {
    switch (bound.kind) {
        case TermBound::Kind::Included: return "Included(" + term_text(bound.term) + ")";
        case TermBound::Kind::Excluded: return "Excluded(" + term_text(bound.term) + ")";
        case TermBound::Kind::Unbounded: break;
    }
    return "Unbounded";
}

// The branch is picked at compile time for each variant alternative. The final else stands for
// AllLiteral, so a new alternative needs its own branch or it would print as "All".
std::string literal_text(const ResolvedLiteral& literal) {
    return std::visit(
        [](const auto& l) -> std::string {
            using T = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<T, TermLiteral>) {
                return "Term(" + term_text(l.term) + ")";
            } else if constexpr (std::is_same_v<T, PhraseLiteral>) {
                // Each term is printed with its stored position, not its index in the vector, so
                // gaps stay visible: positions 0 and 2 print as "(0, ...), (2, ...)".
                std::string out = "Phrase { terms: [";
                for (std::size_t i = 0; i < l.terms.size(); ++i) {
                    if (i) out += ", ";
                    out += "(" + std::to_string(l.terms[i].first) + ", " + term_text(l.terms[i].second) + ")";
                }
                out += "], slop: " + std::to_string(l.slop) + ", prefix: " + (l.prefix ? "true" : "false") + " }";
                return out;
            } else if constexpr (std::is_same_v<T, RangeLiteral>) {
                return "Range { field: \"" + l.field + "\", value_type: " + std::string(term_type_name(l.value_type)) +
                       ", lower: " + bound_text(l.lower) + ", upper: " + bound_text(l.upper) + " }";
            } else if constexpr (std::is_same_v<T, SetLiteral>) {
                std::string out = "Set { terms: [";
                for (std::size_t i = 0; i < l.terms.size(); ++i) out += (i ? ", " : "") + term_text(l.terms[i]);
                return out + "], field: Field(" + std::to_string(l.field.id) + "), value_type: " +
                       std::string(term_type_name(l.value_type)) + " }";
            } else {
                return "All";
            }
        },
        literal);
}

}  // namespace

// Boosts are peeled off first because they scale a score without changing what matches. One member
// that is not MustNot and can match by itself settles the answer as false. MustNot members are not
// descended into, so whatever they contain has no effect. For example, a MustNot literal beside a
// Should on an empty Clauses gives true, while adding a Should literal gives false.
bool matches_only_by_exclusion(const ResolvedNode& node) {
    const ResolvedNode* n = &node;
    while (const ResolvedNode::Boost* boost = n->as_boost()) n = boost->node.get();
    const ResolvedNode::Clauses* clauses = n->as_clauses();
    if (!clauses) return false;
    for (const ResolvedMember& member : clauses->members)
        if (member.occurrence != Occurrence::MustNot && !matches_only_by_exclusion(*member.node)) return false;
    return true;
}

std::string resolved_node_debug(const ResolvedNode& node) {
    if (const ResolvedNode::Boost* boost = node.as_boost())
        return "Boost(" + resolved_node_debug(*boost->node) + ", " + f32_display(boost->factor) + ")";
    if (const ResolvedNode::Literal* literal = node.as_literal()) return "Literal(" + literal_text(literal->literal) + ")";
    std::string out = "Clauses([";
    // The pointer cannot be null here: a node holds a Boost, a Literal or a Clauses, and the first
    // two have already returned.
    const auto& members = node.as_clauses()->members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i) out += ", ";
        out += "(" + std::string(occurrence_name(members[i].occurrence)) + ", " + resolved_node_debug(*members[i].node) + ")";
    }
    return out + "])";
}

}  // namespace fendra
