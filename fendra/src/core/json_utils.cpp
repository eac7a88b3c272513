/*
 * Builds the terms of a JSON field inside the one Term that a JsonTermWriter refers to. The path
 * segments go in first and the path stays open; then a typed value or the text tokens close it. A
 * text that reads as no type leaves the path open, so the text route can still follow with the
 * same writer.
 */
#include "fendra/src/core/json_utils.hpp"

#include "fendra-common/src/fatal.hpp"
#include "fendra/src/fastfield/readers.hpp"
#include "fendra/src/query/query_parser/value_reading.hpp"
#include "fendra/src/tokenizer/analyzer.hpp"

namespace fendra {

JsonTermWriter json_term_writer_for_path(Field field, std::string_view path, bool expand_dots, Term& term) {
    FENDRA_CHECK(term.is_empty_value(), "assertion failed: self.is_empty()");
    JsonTermWriter writer(term, field, expand_dots);
    for (const std::string& segment : fastfield::json_path_segments(path)) writer.push_path_segment(segment);
    return writer;
}

std::optional<Term> json_term_from_user_input(JsonTermWriter& writer, std::string_view text) {
    Term& term = writer.term();
    // The path is closed before the value is appended because the value bytes follow the type. The
    // caller gets a copy, and the writer's own term keeps the value as well.
    auto close_with = [&](TermType type, std::uint64_t value) {
        writer.close_path_and_set_type(type);
        term.append_u64_be(value);
        return term;
    };
    // The parser's own readings of a value text, tried from the narrowest type on.
    if (const auto date = query_parser::read_date(text))
        return close_with(TermType::Date, i64_to_u64(date->truncate_to_seconds().into_timestamp_nanos()));
    // The order decides the type: 5 stops here as I64 though it would also read as a float, while
    // 9223372036854775808, one past the signed range, falls through to U64.
    if (const auto i = query_parser::read_i64(text)) return close_with(TermType::I64, i64_to_u64(*i));
    if (const auto u = query_parser::read_u64(text)) return close_with(TermType::U64, *u);
    if (const auto f = query_parser::read_f64(text)) return close_with(TermType::F64, f64_to_u64(*f));
    if (const auto b = query_parser::read_bool(text)) return close_with(TermType::Bool, *b ? 1 : 0);
    return std::nullopt;
}

std::vector<std::pair<std::uint64_t, Term>> json_text_terms(JsonTermWriter& writer, std::string_view text,
                                                            Analyzer& analyzer) {
    writer.close_path_and_set_type(TermType::Str);
    // Taken after the path is closed and before any token, so the same length marks the end of the
    // shared prefix for every token.
    const std::size_t value_len = writer.value_len();
    std::vector<std::pair<std::uint64_t, Term>> out;
    analyzer.token_stream(text).process([&](const Token& token) {
        json_text_token_terms(writer.term(), value_len, token.position, token.text, out);
    });
    return out;
}

}  // namespace fendra
