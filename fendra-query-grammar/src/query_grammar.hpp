#pragma once
// The query text grammar: reads what a user typed into a search box into a user-input tree (user_input_ast.hpp).
//
// A hand-written recursive-descent parser over UTF-8 text. Every production either succeeds or consumes nothing,
// alternatives are tried in a fixed order and the first that succeeds wins. Only the strict form exists: the whole
// text must be read, and a failure carries no position and no partial tree.
//
// Parsing takes time linear in the text:
//   - an operand read once is shared by every alternative that starts with it (a sequence and a lone operand, a
//     field-qualified literal and a term group), never read again;
//   - the scans that may run past the end of an operand (a field name, a phrase without its closing quote) are
//     remembered, so later attempts over the same stretch of text end at once;
//   - parentheses and NOT may be nested at most kMaxNestingDepth deep: deeper text fails with TooDeep rather than
//     exhausting the stack, and keeps every tree the grammar returns shallow.
//
// No state is kept between calls; any number of threads may parse at once.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "fendra-query-grammar/src/user_input_ast.hpp"

namespace fendra::query_grammar {

// Nesting of parentheses and NOT forms, together. Typed queries nest a few levels; the limit only stops texts made
// to exhaust the stack of the parsing thread, and bounds the recursion of every later stage over the tree.
inline constexpr std::size_t kMaxNestingDepth = 128;

enum class GrammarError : std::uint8_t {
    Syntax,       // the productions cannot read the whole text
    TooDeep,      // parentheses and NOT nested deeper than kMaxNestingDepth
    InvalidUtf8,  // the text is not valid UTF-8
};

[[nodiscard]] std::string_view grammar_error_name(GrammarError error);

// The whole text as one query; says why it failed.
[[nodiscard]] std::expected<InputNode, GrammarError> grammar_parse_ast(std::string_view text);

// The same parse, keeping only the tree: a failure is one plain outcome.
[[nodiscard]] std::optional<InputNode> grammar_parse_query(std::string_view text);

namespace detail {

// Whether the long scans are remembered. Off is the plain, possibly quadratic, reading of the productions; it exists
// so that tests and the fuzz target can check that remembering never changes a result.
enum class ScanMemory : std::uint8_t { Remember, Rescan };

[[nodiscard]] std::expected<InputNode, GrammarError> grammar_parse_ast(std::string_view text, ScanMemory memory);

}  // namespace detail

}  // namespace fendra::query_grammar
