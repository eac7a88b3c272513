#pragma once
// The resolved query tree: a user-input tree after the query parser bound it to one schema. Every group member has
// a definite occurrence, every leaf names concrete fields and holds engine terms. Built by QueryParser::resolve_tree
// and turned into query objects by build_query. Every node owns its children; there is no sharing.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fendra-query-grammar/src/occurrence.hpp"
#include "fendra/src/schema/field_type.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {

// One end of a range over terms.
struct TermBound {
    enum class Kind : std::uint8_t { Included, Excluded, Unbounded };
    Kind kind = Kind::Unbounded;
    Term term = Term::with_capacity(0);  // meaningless when Unbounded

    [[nodiscard]] static TermBound unbounded() { return {}; }
    [[nodiscard]] bool is_unbounded() const noexcept { return kind == Kind::Unbounded; }
    friend bool operator==(const TermBound&, const TermBound&) = default;
};

struct TermLiteral {
    Term term;
    friend bool operator==(const TermLiteral&, const TermLiteral&) = default;
};
// Two or more terms of one field at their analyser positions.
struct PhraseLiteral {
    std::vector<std::pair<std::uint32_t, Term>> terms;
    std::uint32_t slop = 0;
    bool prefix = false;  // the last term is a prefix
    friend bool operator==(const PhraseLiteral&, const PhraseLiteral&) = default;
};
// At most one bound is Unbounded.
struct RangeLiteral {
    std::string field;  // as the schema spells it
    TermType value_type;
    TermBound lower;
    TermBound upper;
    friend bool operator==(const RangeLiteral&, const RangeLiteral&) = default;
};
struct SetLiteral {
    std::vector<Term> terms;  // possibly empty
    Field field;
    TermType value_type;
    friend bool operator==(const SetLiteral&, const SetLiteral&) = default;
};
struct AllLiteral {
    friend bool operator==(const AllLiteral&, const AllLiteral&) = default;
};

using ResolvedLiteral = std::variant<TermLiteral, PhraseLiteral, RangeLiteral, SetLiteral, AllLiteral>;

class ResolvedNode;

struct ResolvedMember {
    Occurrence occurrence;
    std::unique_ptr<ResolvedNode> node;  // never null
};

class ResolvedNode {
public:
    struct Clauses {
        std::vector<ResolvedMember> members;  // may be empty
    };
    struct Literal {
        ResolvedLiteral literal;
    };
    struct Boost {
        std::unique_ptr<ResolvedNode> node;  // never null
        float factor;
    };

    ResolvedNode(Clauses clauses) : m_content(std::move(clauses)) {}        // NOLINT(google-explicit-constructor)
    ResolvedNode(Literal literal) : m_content(std::move(literal)) {}        // NOLINT(google-explicit-constructor)
    ResolvedNode(Boost boost) : m_content(std::move(boost)) {}              // NOLINT(google-explicit-constructor)
    [[nodiscard]] static ResolvedNode empty_clauses() { return Clauses{}; }
    [[nodiscard]] static ResolvedNode literal(ResolvedLiteral literal) { return Literal{std::move(literal)}; }
    [[nodiscard]] static ResolvedNode boosted(ResolvedNode node, float factor) {
        return Boost{std::make_unique<ResolvedNode>(std::move(node)), factor};
    }

    [[nodiscard]] const Clauses* as_clauses() const { return std::get_if<Clauses>(&m_content); }
    [[nodiscard]] const Literal* as_literal() const { return std::get_if<Literal>(&m_content); }
    [[nodiscard]] const Boost* as_boost() const { return std::get_if<Boost>(&m_content); }
    [[nodiscard]] Clauses* as_clauses() { return std::get_if<Clauses>(&m_content); }
    [[nodiscard]] Literal* as_literal() { return std::get_if<Literal>(&m_content); }
    [[nodiscard]] Boost* as_boost() { return std::get_if<Boost>(&m_content); }

private:
    std::variant<Clauses, Literal, Boost> m_content;
};

// True when the node can match only through exclusions: a Clauses whose every member is MustNot or itself matches
// only by exclusion; an empty Clauses counts, also as a member; a Literal never does; Boost nodes are looked through.
[[nodiscard]] bool matches_only_by_exclusion(const ResolvedNode& node);

// The test and diagnostic form, in the engine's printed-form rules:
//   Clauses([(Must, Literal(Term(Term(field=0, type=Str, "casa")))), (Should, Boost(Literal(All), 2))])
[[nodiscard]] std::string resolved_node_debug(const ResolvedNode& node);

}  // namespace fendra
