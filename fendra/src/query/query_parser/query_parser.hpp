#pragma once
// QueryParser: turns what a user typed into a query object bound to one index's schema, in three stages:
//   1. the text grammar reads the text into the user-input tree (fendra-query-grammar), which knows no schema;
//   2. resolution binds that tree to the schema: every group member gets an occurrence, every leaf concrete fields,
//      every value engine terms through the field's type or analyser (resolve_tree, resolve_node, resolve_leaf);
//   3. the resolved tree is built into query objects (build_query.hpp).
// Resolution never stops at the first problem: it records every problem in the order met (depth first, members,
// targets, lower bound before upper bound, AllButQueryForbidden last) and resolves whatever it can around it.
// parse_query is the strict entry: the first problem, or the built query.
//
//   QueryParser parser(schema, {title, body}, index.tokenizers());
//   parser.set_conjunction_by_default(true);
//   auto query = parser.parse_query("casa azul");   // BooleanQuery, or the first QueryParserError
//
// Parsing only reads the settings, so one parser may serve several threads at once; every analyser lookup hands
// out the caller's own copy.
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fendra-query-grammar/src/user_input_ast.hpp"
#include "fendra/src/error/query_parser_error.hpp"
#include "fendra/src/query/query_parser/resolved_node.hpp"
#include "fendra/src/schema/schema.hpp"
#include "fendra/src/tokenizer/tokenizer_manager.hpp"

namespace fendra {

class Query;
class Analyzer;

// Passed unchanged into the fuzzy term query of every single-term literal of a field.
struct FuzzySetting {
    std::uint8_t distance = 0;
    bool transposition_cost_one = false;
    bool prefix = false;
    friend bool operator==(const FuzzySetting&, const FuzzySetting&) = default;
};

// A resolution's result: the tree (or none, for a leaf) and every problem met, in order.
template <typename T>
struct Resolved {
    T value;
    std::vector<QueryParserError> errors;
};

class QueryParser {
public:
    // The default fields are searched by a text written without a field name, in this order.
    QueryParser(Schema schema, std::vector<Field> default_fields, TokenizerManager tokenizers);

    // On: a member written without an occurrence must match (Must); off (the default): it may (Should).
    void set_conjunction_by_default(bool on) { m_conjunction_by_default = on; }
    // Every literal resolved on the field is boosted by the factor.
    void set_field_boost(Field field, float boost) { m_field_boosts[field] = boost; }
    // Single-term literals of the field become fuzzy term queries with the setting.
    void set_field_fuzzy(Field field, FuzzySetting setting) { m_field_fuzzy[field] = setting; }

    [[nodiscard]] const Schema& schema() const noexcept { return m_schema; }
    [[nodiscard]] const std::map<Field, FuzzySetting>& field_fuzzy() const noexcept { return m_field_fuzzy; }

    // Grammar, resolution, building: the query, or the first problem met (SyntaxError with the whole text when the
    // grammar refuses it).
    [[nodiscard]] std::expected<std::unique_ptr<Query>, QueryParserError> parse_query(std::string_view text) const;

    [[nodiscard]] Resolved<ResolvedNode> resolve_tree(const query_grammar::InputNode& tree) const;
    [[nodiscard]] Resolved<ResolvedNode> resolve_node(const query_grammar::InputNode& node) const;
    [[nodiscard]] Resolved<std::optional<ResolvedNode>> resolve_leaf(const query_grammar::InputLeaf& leaf) const;

    // The tokens of `text` as a term (one token) or a phrase (two or more, the field must keep positions); none for
    // no token. A prefix phrase needs two tokens.
    [[nodiscard]] std::expected<std::optional<ResolvedLiteral>, QueryParserError> analyse_text_literal(
        std::string_view field_name, Field field, std::string_view text, std::uint32_t slop, bool prefix,
        const TextFieldIndexing& indexing, Analyzer& analyser) const;

    // The one term of a range bound or a term-set element.
    [[nodiscard]] std::expected<Term, QueryParserError> boundary_term(Field field, std::string_view json_path,
                                                                      std::string_view text) const;

private:
    // The literals of one text for one target field (field, JSON path).
    [[nodiscard]] std::expected<std::vector<ResolvedLiteral>, QueryParserError> convert_text(
        Field field, std::string_view json_path, const query_grammar::InputLeaf::Text& leaf) const;
    [[nodiscard]] std::expected<std::vector<ResolvedLiteral>, QueryParserError> convert_json_text(
        Field field, std::string_view json_path, std::string_view text) const;
    // The term of a non-text, non-JSON value; the same reading for leaves, bounds and set elements.
    [[nodiscard]] std::expected<Term, QueryParserError> typed_term(Field field, std::string_view text) const;
    [[nodiscard]] std::expected<Analyzer, QueryParserError> analyser_of(const FieldEntry& entry,
                                                                        const TextFieldIndexing& indexing) const;

    Schema m_schema;
    std::vector<Field> m_default_fields;
    TokenizerManager m_tokenizers;
    std::map<Field, float> m_field_boosts;
    std::map<Field, FuzzySetting> m_field_fuzzy;
    bool m_conjunction_by_default = false;
};

}  // namespace fendra
