/*
 * Gives callers two ways into the parser: both public functions end in the detail overload, which
 * builds a fresh GrammarParser for each text. The optional-returning form calls the
 * expected-returning one and drops the reason for a failure.
 */
#include "fendra-query-grammar/src/query_grammar.hpp"

#include "fendra-query-grammar/src/grammar_parser.hpp"

namespace fendra::query_grammar {

std::string_view grammar_error_name(GrammarError error) {
    switch (error) {
    case GrammarError::Syntax: return "Syntax";
    case GrammarError::TooDeep: return "TooDeep";
    case GrammarError::InvalidUtf8: return "InvalidUtf8";
    }
    return "Syntax";
}

std::expected<InputNode, GrammarError> grammar_parse_ast(std::string_view text) {
    return detail::grammar_parse_ast(text, detail::ScanMemory::Remember);
}

std::optional<InputNode> grammar_parse_query(std::string_view text) {
    auto parsed = grammar_parse_ast(text);
    if (!parsed) return std::nullopt;
    // Moved out because copying an InputNode would copy the whole tree.
    return std::move(*parsed);
}

namespace detail {

std::expected<InputNode, GrammarError> grammar_parse_ast(std::string_view text, ScanMemory memory) {
    GrammarParser parser(text, memory);
    return parser.parse_query();
}

}  // namespace detail

}  // namespace fendra::query_grammar
