#pragma once
// The last stage of the query parser: a resolved tree, pruned of empty clause lists, built into query objects.
// Building never fails.
//   Clauses  -> BooleanQuery (one clause per surviving member, in order)
//   Boost    -> BoostQuery (around the EmptyQuery when its inner node prunes to nothing)
//   Term     -> FuzzyTermQuery when the field has a fuzzy setting, else TermQuery keeping frequencies
//   Phrase   -> PhrasePrefixQuery when the last term is a prefix, else PhraseQuery with the slop
//   Range    -> RangeQuery over the bounds' value bytes, no limit
//   Set      -> TermSetQuery;  All -> AllQuery;  nothing left -> EmptyQuery
#include <map>
#include <memory>
#include <optional>

#include "fendra/src/query/query_parser/query_parser.hpp"
#include "fendra/src/query/query_parser/resolved_node.hpp"

namespace fendra {

class Query;

// A Literal or a Boost comes back unchanged (a Boost is not looked into); a Clauses keeps the members whose node
// prunes to something, in order, and is dropped when none is left.
[[nodiscard]] std::optional<ResolvedNode> prune_empty_clauses(ResolvedNode node);

[[nodiscard]] std::unique_ptr<Query> build_query(const std::map<Field, FuzzySetting>& field_fuzzy, ResolvedNode node);

}  // namespace fendra
