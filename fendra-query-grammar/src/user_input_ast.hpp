#pragma once
// The user-input query tree: a query as the user wrote it, before any schema is known. Field names and values are
// plain text; nothing here is checked against an index. The grammar (query_grammar.hpp) builds these trees and the
// query parser resolves them against a schema.
//
// Ownership: every node owns its children outright. Copying a tree copies it deeply; there is no sharing and no
// cycle. Trees made by the grammar are at most as deep as its nesting limit, which keeps the recursive copy,
// comparison, printing and destruction of such trees within a small, fixed amount of stack.
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fendra-query-grammar/src/occurrence.hpp"

namespace fendra::query_grammar {

enum class QuoteKind : std::uint8_t { SingleQuoted, DoubleQuoted, Unquoted };

// One end of a range, with the bound value exactly as written (10, -3.5, 2024-01-01, abc).
struct InputBound {
    enum class Kind : std::uint8_t { Included, Excluded, Unbounded };

    Kind kind = Kind::Unbounded;
    std::string value;  // empty for Unbounded

    [[nodiscard]] static InputBound included(std::string value) { return {Kind::Included, std::move(value)}; }
    [[nodiscard]] static InputBound excluded(std::string value) { return {Kind::Excluded, std::move(value)}; }
    [[nodiscard]] static InputBound unbounded() { return {Kind::Unbounded, {}}; }

    bool operator==(const InputBound&) const = default;
};

// A single query element.
struct InputLeaf {
    // A word or a phrase. A word keeps its text exactly as typed; a phrase has its escapes resolved.
    struct Text {
        std::optional<std::string> field;
        std::string text;
        QuoteKind quote = QuoteKind::Unquoted;
        std::uint32_t slop = 0;  // allowed distance between the words of a phrase
        bool prefix = false;     // the phrase's last word is a prefix
        bool operator==(const Text&) const = default;
    };
    // Every document: the lone star.
    struct MatchAll {
        bool operator==(const MatchAll&) const = default;
    };
    // Values between two bounds.
    struct Range {
        std::optional<std::string> field;
        InputBound lower;
        InputBound upper;
        bool operator==(const Range&) const = default;
    };
    // Any of a list of terms; the quote kind each term was written with is not kept.
    struct TermSet {
        std::optional<std::string> field;
        std::vector<std::string> terms;
        bool operator==(const TermSet&) const = default;
    };
    // Documents with a value in the field. Only ever made with a field name.
    struct FieldExists {
        std::string field;
        bool operator==(const FieldExists&) const = default;
    };

    std::variant<Text, MatchAll, Range, TermSet, FieldExists> content;

    // Replaces the field of a freshly read leaf. Text, Range and TermSet take the given field, absent or not;
    // FieldExists takes it when present. A FieldExists cannot lose its field: an absent field leaves it as it is
    // (the grammar only reads the exists form after a field name, so it never asks for that). MatchAll has no field.
    [[nodiscard]] static InputLeaf assign_field(InputLeaf leaf, std::optional<std::string> field);

    bool operator==(const InputLeaf&) const = default;
};

struct GroupMember;

// An owning pointer with value semantics: copies deeply and compares what it points to. Never null once built; a
// moved-from Box, like any moved-from node, may only be assigned to or destroyed.
template <typename T>
class Box {
public:
    explicit Box(T value) : m_value(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : m_value(std::make_unique<T>(*other.m_value)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) m_value = std::make_unique<T>(*other.m_value);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;

    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }
    T* operator->() { return m_value.get(); }
    const T* operator->() const { return m_value.get(); }

    friend bool operator==(const Box& a, const Box& b) { return *a.m_value == *b.m_value; }

private:
    std::unique_ptr<T> m_value;
};

class InputNode {
public:
    // A boolean combination; the list may be empty (the empty query, an empty term group).
    struct Group {
        std::vector<GroupMember> members;
        bool operator==(const Group&) const;
    };
    // The leaf sits behind a pointer so that a node stays small: nodes are moved many times while a query is read.
    struct Leaf {
        Box<InputLeaf> leaf;
        bool operator==(const Leaf&) const = default;
    };
    // The inner node with a factor for its score.
    struct Boosted {
        Box<InputNode> node;
        double factor;
        bool operator==(const Boosted&) const = default;
    };

    InputNode(Group group);
    InputNode(Leaf leaf);
    InputNode(Boosted boosted);
    InputNode(const InputNode&);
    InputNode(InputNode&&) noexcept;
    InputNode& operator=(const InputNode&);
    InputNode& operator=(InputNode&&) noexcept;
    ~InputNode();

    // The Group with no members.
    [[nodiscard]] static InputNode empty();
    [[nodiscard]] static InputNode from_leaf(InputLeaf leaf);
    // A Group with the single member (MustNot, node): the NOT form and a lone operand with a minus sign.
    [[nodiscard]] static InputNode negated(InputNode node);
    // The node unchanged when the factor is within the 64-bit machine epsilon of 1.0, else a Boosted node.
    [[nodiscard]] static InputNode boosted(InputNode node, double factor);

    [[nodiscard]] const Group* as_group() const { return std::get_if<Group>(&m_content); }
    [[nodiscard]] const Leaf* as_leaf() const { return std::get_if<Leaf>(&m_content); }
    [[nodiscard]] const Boosted* as_boosted() const { return std::get_if<Boosted>(&m_content); }
    [[nodiscard]] Group* as_group() { return std::get_if<Group>(&m_content); }
    [[nodiscard]] Leaf* as_leaf() { return std::get_if<Leaf>(&m_content); }
    [[nodiscard]] Boosted* as_boosted() { return std::get_if<Boosted>(&m_content); }

    [[nodiscard]] const std::variant<Group, Leaf, Boosted>& content() const { return m_content; }

    bool operator==(const InputNode&) const;

private:
    std::variant<Group, Leaf, Boosted> m_content;
};

// One member of a Group. An absent occurrence is left for the query parser's default.
struct GroupMember {
    std::optional<Occurrence> occurrence;
    InputNode node;
    bool operator==(const GroupMember&) const = default;
};

// Exists only inside the sequence handed to grammar_aggregate_infix, never in a finished tree. Declared order: Or, And.
enum class BoolOperator : std::uint8_t { Or, And };

// One operand of a sequence as written: the operator before it (never on the first), the sign on it, the node.
struct SequenceMember {
    std::optional<BoolOperator> op;
    std::optional<Occurrence> occurrence;
    InputNode node;
};

// Folds operands written in a row into one Group. And binds tighter than Or: the members are cut into runs joined
// by And, then the runs are combined. Written for sequences of two or more members (the grammar folds only those);
// one member gives a Group of that member and none gives the empty Group. The nodes are moved into the result.
[[nodiscard]] InputNode grammar_aggregate_infix(std::vector<SequenceMember> members);

// The top-level simplification applied once to a finished tree: each direct member of a root Group that has no
// occurrence and whose node is a Group of exactly one member is replaced, in place, by that inner member.
[[nodiscard]] InputNode unwrap_top_members(InputNode node);

// Test and log output: the printed form (printed_form.hpp).
std::ostream& operator<<(std::ostream& out, const InputNode& node);
std::ostream& operator<<(std::ostream& out, const InputLeaf& leaf);

}  // namespace fendra::query_grammar
