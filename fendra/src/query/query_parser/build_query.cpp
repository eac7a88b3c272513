/*
 * Turns query text into query objects. parse_query runs the stages in order: grammar, resolution
 * against the schema, then building, and it stops at the first stage that reports an error.
 * build_query prunes its node and recurses through clause lists and boosts until it reaches
 * literals, which build_literal maps to concrete queries. Nodes are passed by value and emptied on
 * the way, so the terms are moved into the queries.
 */
#include "fendra/src/query/query_parser/build_query.hpp"

#include "fendra-query-grammar/src/query_grammar.hpp"
#include "fendra/src/query/all_query.hpp"
#include "fendra/src/query/boolean_query/boolean_query.hpp"
#include "fendra/src/query/boost_query.hpp"
#include "fendra/src/query/empty_query.hpp"
#include "fendra/src/query/fuzzy_query.hpp"
#include "fendra/src/query/phrase_prefix_query/phrase_prefix_query.hpp"
#include "fendra/src/query/phrase_query/phrase_query.hpp"
#include "fendra/src/query/range_query/range_query.hpp"
#include "fendra/src/query/term_query.hpp"
#include "fendra/src/query/term_set_query.hpp"

namespace fendra {

namespace {

Occur occur_of(Occurrence occurrence) {
    switch (occurrence) {
        case Occurrence::Should: return Occur::Should;
        case Occurrence::Must: return Occur::Must;
        case Occurrence::MustNot: return Occur::MustNot;
    }
    return Occur::Should;
}

ByteBound value_bound(const TermBound& bound) {
    // The bytes are copied into a vector of their own, so the ByteBound does not depend on the
    // term. As a lambda, the copy is made only for the kinds that have a term; an unbounded end
    // never asks for its bytes.
    const auto bytes = [&] {
        const auto value = bound.term.value_bytes();
        return std::vector<std::uint8_t>(value.begin(), value.end());
    };
    switch (bound.kind) {
        case TermBound::Kind::Included: return ByteBound::included(bytes());
        case TermBound::Kind::Excluded: return ByteBound::excluded(bytes());
        case TermBound::Kind::Unbounded: break;
    }
    return ByteBound::unbounded();
}

// The literal is taken by value and visited as mutable, which lets each branch move its terms out.
// The static_assert in the last branch makes a newly added literal kind fail to compile until it
// gets a branch here.
std::unique_ptr<Query> build_literal(const std::map<Field, FuzzySetting>& field_fuzzy, ResolvedLiteral literal) {
    return std::visit(
        [&](auto& l) -> std::unique_ptr<Query> {
            using T = std::decay_t<decltype(l)>;
            if constexpr (std::is_same_v<T, TermLiteral>) {
                // The fuzzy setting applies to single terms only: the terms of a phrase or a set
                // in the same field are still matched as they are.
                if (const auto fuzzy = field_fuzzy.find(l.term.field()); fuzzy != field_fuzzy.end()) {
                    const FuzzySetting& s = fuzzy->second;
                    return std::make_unique<FuzzyTermQuery>(std::move(l.term), s.distance, s.transposition_cost_one,
                                                            s.prefix);
                }
                return std::make_unique<TermQuery>(std::move(l.term), IndexRecordOption::WithFreqs);
            } else if constexpr (std::is_same_v<T, PhraseLiteral>) {
                PhraseTerms terms;
                terms.reserve(l.terms.size());
                for (auto& [position, term] : l.terms) terms.emplace_back(position, std::move(term));
                // The prefix form takes the last term as the prefix and has no slop.
                if (l.prefix) return std::make_unique<PhrasePrefixQuery>(std::move(terms));
                return std::make_unique<PhraseQuery>(std::move(terms), l.slop);
            } else if constexpr (std::is_same_v<T, SetLiteral>) {
                return std::make_unique<TermSetQuery>(std::move(l.terms));
            } else if constexpr (std::is_same_v<T, RangeLiteral>) {
                return std::make_unique<RangeQuery>(std::move(l.field), l.value_type, value_bound(l.lower),
                                                    value_bound(l.upper), std::nullopt);
            } else {
                static_assert(std::is_same_v<T, AllLiteral>);
                return std::make_unique<AllQuery>();
            }
        },
        literal);
}

}  // namespace

// Works from the leaves up: a list whose members all prune away is dropped by its own parent in
// turn. A list holding a, () and (()) keeps only a, and (()) alone gives none.
std::optional<ResolvedNode> prune_empty_clauses(ResolvedNode node) {
    ResolvedNode::Clauses* clauses = node.as_clauses();
    if (!clauses) return node;
    std::vector<ResolvedMember> kept;
    for (ResolvedMember& member : clauses->members) {
        // The occurrence plays no part here, so an empty MustNot member is dropped just like an
        // empty Should one.
        if (std::optional<ResolvedNode> pruned = prune_empty_clauses(std::move(*member.node)))
            kept.push_back({member.occurrence, std::make_unique<ResolvedNode>(std::move(*pruned))});
    }
    if (kept.empty()) return std::nullopt;
    clauses->members = std::move(kept);
    return node;
}

std::unique_ptr<Query> build_query(const std::map<Field, FuzzySetting>& field_fuzzy, ResolvedNode node) {
    // Pruning again at each level is needed for boosts: prune_empty_clauses does not look inside
    // one, so its inner node is first pruned when the recursion reaches it.
    std::optional<ResolvedNode> pruned = prune_empty_clauses(std::move(node));
    if (!pruned) return std::make_unique<EmptyQuery>();
    // A list with a single surviving member still becomes a BooleanQuery, which keeps that
    // member's occurrence: a lone MustNot must not turn into a plain match.
    if (ResolvedNode::Clauses* clauses = pruned->as_clauses()) {
        std::vector<QueryClause> subqueries;
        subqueries.reserve(clauses->members.size());
        for (ResolvedMember& member : clauses->members)
            subqueries.emplace_back(occur_of(member.occurrence), build_query(field_fuzzy, std::move(*member.node)));
        return std::make_unique<BooleanQuery>(std::move(subqueries));
    }
    if (ResolvedNode::Boost* boost = pruned->as_boost())
        return std::make_unique<BoostQuery>(build_query(field_fuzzy, std::move(*boost->node)), boost->factor);
    return build_literal(field_fuzzy, std::move(pruned->as_literal()->literal));
}

std::expected<std::unique_ptr<Query>, QueryParserError> QueryParser::parse_query(std::string_view text) const {
    const auto tree = query_grammar::grammar_parse_ast(text);
    if (!tree) return std::unexpected(QueryParserError::with_text(QueryParserError::Kind::SyntaxError, std::string(text)));
    Resolved<ResolvedNode> resolved = resolve_tree(*tree);
    // Resolution gathers every error it meets, but only the first is returned and the resolved
    // tree is then dropped, even where parts of it were usable.
    if (!resolved.errors.empty()) return std::unexpected(std::move(resolved.errors.front()));
    return build_query(m_field_fuzzy, std::move(resolved.value));
}

}  // namespace fendra
