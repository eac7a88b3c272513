#pragma once
// Printed (diagnostic) forms of the user-input tree, in the engine's one rule set for printed values:
//   - a record: its name, " { ", each field as "name: value" joined by ", ", then " }";
//   - a kind without contents: its name alone; a kind with values: its name and the values in parentheses;
//   - optional values: "None" or "Some(value)"; texts in double quotes with backslash escapes; lists in brackets.
// For example the query  title:cats^2  prints as
//   Boosted(Leaf(Text { field: Some("title"), text: "cats", quote: Unquoted, slop: 0, prefix: false }), 2.0)
#include <string>
#include <string_view>

#include "fendra-query-grammar/src/user_input_ast.hpp"

namespace fendra::query_grammar {

[[nodiscard]] std::string printed_form(const InputNode& node);
[[nodiscard]] std::string printed_form(const InputLeaf& leaf);
[[nodiscard]] std::string printed_form(const InputBound& bound);
[[nodiscard]] std::string_view printed_form(QuoteKind quote);

// Appends text in double quotes: quotation mark, backslash and control characters (C0, DEL and C1) are escaped as
// \" \\ \n \r \t \0 or \u{hex}; everything else, other non-ASCII characters included, is copied as it is.
void append_quoted_text(std::string& out, std::string_view text);

// Appends a 64-bit float in the shortest decimal form that reads back to the same value, always with a fraction or
// an exponent so that it cannot be taken for an integer ("2.0", "0.5", "1e+300"); "inf", "-inf", "NaN".
void append_float(std::string& out, double value);

}  // namespace fendra::query_grammar
