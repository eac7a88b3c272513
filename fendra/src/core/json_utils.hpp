#pragma once
// Terms under a path of a JSON field, from what a user typed: the path writer for a path text, the typed term of a
// value text (the first type it reads as), and one text term per token of an analysed text. The query parser
// calls these while it turns its syntax tree into queries. Path texts are split by fastfield::json_path_segments.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "fendra/src/schema/json_path.hpp"
#include "fendra/src/schema/term.hpp"

namespace fendra {

class Analyzer;

// Writes the field id, the JSON type code and every segment of `path` into `term`, which must hold only its 5-byte
// header ("assertion failed: self.is_empty()" otherwise); the path stays open for the caller to close.
[[nodiscard]] JsonTermWriter json_term_writer_for_path(Field field, std::string_view path, bool expand_dots,
                                                       Term& term);

// The term of `text` under the writer's open path with the first type it reads as: an RFC 3339 date-time with an
// offset (in UTC, truncated to whole seconds), a signed 64-bit integer, an unsigned one above the signed range, a
// 64-bit float (the words inf, infinity and nan included), or exactly "true" / "false". None for any other text,
// and for a date whose nanoseconds since the epoch leave the signed 64-bit range (about 1677 to 2262): such a
// count would wrap into another date, so the text is left to the text terms.
[[nodiscard]] std::optional<Term> json_term_from_user_input(JsonTermWriter& writer, std::string_view text);

// Closes the writer's path with the text type and gives (position, term) for each token of `text`, in token order.
[[nodiscard]] std::vector<std::pair<std::uint64_t, Term>> json_text_terms(JsonTermWriter& writer,
                                                                          std::string_view text, Analyzer& analyzer);

}  // namespace fendra
