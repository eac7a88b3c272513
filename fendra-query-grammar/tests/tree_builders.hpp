/*
 * Lets a test write an expected tree as one nested expression. The leaf builders wrap an InputLeaf
 * through InputNode::from_leaf, while Grp and Boost put together group and boosted nodes from the
 * parts they are given.
 */
#pragma once
// Short builders for expected trees in tests: Word("a"), Text("title", "a"), Grp({{None, Word("a")}, ...}).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fendra-query-grammar/src/user_input_ast.hpp"

namespace fendra::query_grammar::testing {

// None is a member written without sign or operator, which is not the same as Should: "x y"
// expects None twice, "x OR y" expects Should twice.
inline constexpr std::optional<Occurrence> None = std::nullopt;
inline constexpr std::optional<Occurrence> Should = Occurrence::Should;
inline constexpr std::optional<Occurrence> Must = Occurrence::Must;
inline constexpr std::optional<Occurrence> MustNot = Occurrence::MustNot;

inline InputNode Text(std::optional<std::string> field, std::string text, QuoteKind quote = QuoteKind::Unquoted,
                      std::uint32_t slop = 0, bool prefix = false) {
    return InputNode::from_leaf(InputLeaf{InputLeaf::Text{std::move(field), std::move(text), quote, slop, prefix}});
}

// A word without field name.
inline InputNode Word(std::string text) { return Text(std::nullopt, std::move(text)); }

// Keeps the members in the order given, and a single member still makes a group, which the tests
// for unwrapping rely on.
inline InputNode Grp(std::vector<std::pair<std::optional<Occurrence>, InputNode>> members) {
    InputNode::Group group;
    // The vector was taken by value, so moving the nodes out of it leaves the caller's data alone.
    for (auto& [occurrence, node] : members) group.members.push_back(GroupMember{occurrence, std::move(node)});
    return InputNode(std::move(group));
}

inline InputNode Range(std::optional<std::string> field, InputBound lower, InputBound upper) {
    return InputNode::from_leaf(InputLeaf{InputLeaf::Range{std::move(field), std::move(lower), std::move(upper)}});
}

inline InputNode Set(std::optional<std::string> field, std::vector<std::string> terms) {
    return InputNode::from_leaf(InputLeaf{InputLeaf::TermSet{std::move(field), std::move(terms)}});
}

// Takes a plain string, unlike the other field builders, because this leaf can't be without a
// field.
inline InputNode Exists(std::string field) {
    return InputNode::from_leaf(InputLeaf{InputLeaf::FieldExists{std::move(field)}});
}

inline InputNode All() { return InputNode::from_leaf(InputLeaf{InputLeaf::MatchAll{}}); }

// Always a Boosted node, whatever the factor: expectations say exactly what the tree holds.
inline InputNode Boost(InputNode node, double factor) {
    return InputNode(InputNode::Boosted{Box<InputNode>(std::move(node)), factor});
}

inline InputBound Inc(std::string value) { return InputBound::included(std::move(value)); }
inline InputBound Exc(std::string value) { return InputBound::excluded(std::move(value)); }
inline InputBound Unb() { return InputBound::unbounded(); }

}  // namespace fendra::query_grammar::testing
